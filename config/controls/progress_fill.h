// The arithmetic of a skinned progress bar: how much of it is filled, and which position a point on it
// stands for. An empty range or an empty bar never divides by zero: it shows nothing filled and maps
// every point to the range's start.
#pragma once

#include <algorithm>
#include <cstdint>

namespace j6 {

// Pixels filled of a bar `width` pixels wide at pos in [min, max]; a position outside the range is shown
// as min.
constexpr int ProgressFillWidth(int pos, int min, int max, int width) {
  if (max <= min || width <= 0 || pos < min || pos > max) return 0;
  return static_cast<int>((int64_t{pos} - min) * width / (int64_t{max} - min));
}

// The position under x on a bar from left to right (exclusive), clamped to [min, max].
constexpr int ProgressPositionAt(int x, int left, int right, int min, int max) {
  if (right <= left || max <= min) return min;
  const int64_t offset = std::max(int64_t{x}, int64_t{left}) - left;
  const int64_t pos = min + (int64_t{max} - min) * offset / (int64_t{right} - left);
  return static_cast<int>(std::clamp<int64_t>(pos, min, max));
}

}  // namespace j6
