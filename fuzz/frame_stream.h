// What the fuzz targets of the socket protocols share: a stream fed to a request decoder in pieces of
// any size, as a socket may deliver it, with the rules every decoder keeps however the stream is cut.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/runtime/frame_status.h"

namespace j6::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The stream is cut into pieces of `piece` bytes. After each piece, decode(received, request, used) takes
// the frames at the front one by one, and take(request, frame bytes) sees each; the first frame refused
// ends the stream. A decoder never waits for more than a frame of maxFrame bytes, and never claims more
// than it was given.
template <typename Request, typename Decode, typename Take>
void DecodeInPieces(std::span<const uint8_t> stream, size_t piece, size_t maxFrame, Decode decode,
                    Take take) {
  std::vector<uint8_t> received;
  for (size_t offset = 0; offset < stream.size();) {
    const size_t size = std::min(piece, stream.size() - offset);
    received.insert(received.end(), stream.begin() + static_cast<std::ptrdiff_t>(offset),
                    stream.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += size;
    for (;;) {
      Request request;
      size_t used = 0;
      const FrameStatus status = decode(std::span<const uint8_t>(received), request, used);
      if (status == FrameStatus::kMalformed) return;
      if (status == FrameStatus::kNeedMore) {
        Check(received.size() < maxFrame);
        break;
      }
      Check(used > 0 && used <= received.size() && used <= maxFrame);
      take(request, std::span<const uint8_t>(received).first(used));
      received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(used));
    }
  }
}

}  // namespace j6::fuzz
