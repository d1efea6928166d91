// What the service gives back while it rests. It is resident for the whole session and works for a few
// hundred milliseconds at a time (an apply, a profile switch); in between it should hold little more
// than any idle Qt program.
#pragma once

#include <cstddef>

namespace j6 {

// How often the service looks whether freed memory piled up.
inline constexpr int kRestTrimIntervalMs = 5000;

// Hands heap memory that is free back to the system once at least minimumBytes of it have piled up.
// main() keeps freed memory for the next apply (a trim threshold far above an apply's size) so an apply
// does not fault every page in again; between applies that memory is returned here. Returns whether a
// trim was made.
bool TrimFreeHeap(size_t minimumBytes = size_t{256} * 1024);

}  // namespace j6
