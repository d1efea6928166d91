// What every frame of this system's sockets shares, whichever protocol it speaks: a fixed little-endian
// header that opens with the protocol's 4-byte magic, and a size the header gives. A header is judged as
// soon as it is whole, so a bad frame is refused before its body is waited for; each protocol's wire.h
// says only what its own fields mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/byte_order.h"
#include "platform/runtime/frame_status.h"

namespace j6 {

inline constexpr size_t kFrameMagicOffset = 0;

struct FrameHeader {
  uint32_t magic = 0;
  size_t size = 0;  // of the fixed header, magic included
};

// A frame of the header and bodySize bytes after it, zeroed but for the magic; the protocol fills in the
// rest at its offsets.
inline std::vector<uint8_t> StartFrame(const FrameHeader& header, size_t bodySize) {
  std::vector<uint8_t> frame(header.size + bodySize);
  StoreLe32(frame.data() + kFrameMagicOffset, header.magic);
  return frame;
}

// One frame from the front of bytes, which may hold only part of it or more than one. Once the header is
// whole and its magic right, judge(header bytes) gives the size of the whole frame, or nothing when the
// header breaks the protocol; once the frame is whole, read(frame bytes) takes its fields. On kComplete
// used is the frame's size.
template <typename Judge, typename Read>
FrameStatus DecodeFrame(std::span<const uint8_t> bytes, const FrameHeader& header, size_t& used, Judge judge,
                        Read read) {
  if (bytes.size() < header.size) return FrameStatus::kNeedMore;
  if (LoadLe32(bytes.data() + kFrameMagicOffset) != header.magic) return FrameStatus::kMalformed;
  const std::optional<size_t> size = judge(bytes.first(header.size));
  if (!size || *size < header.size) return FrameStatus::kMalformed;
  if (bytes.size() < *size) return FrameStatus::kNeedMore;
  read(bytes.first(*size));
  used = *size;
  return FrameStatus::kComplete;
}

}  // namespace j6
