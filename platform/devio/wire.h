// Frames between a user of the control device "\\.\zokey" and the driver host, over the stream socket
// $RUNTIME/zokey. One connection is one open handle; each request gets one reply, in order.
// Little-endian, fixed headers, bounded lengths; a frame that breaks a rule closes its connection.
//
// Request: magic u32, code u32, inLen u32 (at most 4096), outLen u32 (at most 4096), then inLen bytes.
// Reply:   magic u32, status u32 (the NTSTATUS), bytesReturned u32 (at most outLen), then those bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"
#include "platform/devio/nt_status.h"
#include "platform/runtime/frame_header.h"
#include "platform/runtime/frame_status.h"

namespace j6::devio::wire {

// The socket in $RUNTIME of a device link: the link's name in lower case, as user mode may spell it in any
// case; empty when the name is not 1..64 characters of [A-Za-z0-9_-]. The driver host binds it, clients
// connect to it.
template <typename Char>
std::string LinkSocketName(std::basic_string_view<Char> name) {
  constexpr size_t kMaxName = 64;
  if (name.empty() || name.size() > kMaxName) return {};
  std::string socketName;
  for (const Char c : name) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool other = (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!lower && !upper && !other) return {};
    socketName.push_back(static_cast<char>(upper ? c - 'A' + 'a' : c));
  }
  return socketName;
}

inline constexpr uint32_t kMagic = 0x594B4F5A;  // "ZOKY"
inline constexpr uint32_t kMaxBufferLength = 4096;
inline constexpr size_t kRequestHeaderSize = 16;
inline constexpr size_t kReplyHeaderSize = 12;
inline constexpr FrameHeader kRequestHeader{kMagic, kRequestHeaderSize};
inline constexpr FrameHeader kReplyHeader{kMagic, kReplyHeaderSize};

// Request header offsets.
inline constexpr size_t kReqMagic = kFrameMagicOffset;
inline constexpr size_t kReqCode = 4;
inline constexpr size_t kReqInLength = 8;
inline constexpr size_t kReqOutLength = 12;
static_assert(kReqOutLength + 4 == kRequestHeaderSize);

// Reply header offsets.
inline constexpr size_t kRepMagic = kFrameMagicOffset;
inline constexpr size_t kRepStatus = 4;
inline constexpr size_t kRepBytes = 8;
static_assert(kRepBytes + 4 == kReplyHeaderSize);

inline constexpr size_t kMaxRequestSize = kRequestHeaderSize + kMaxBufferLength;
inline constexpr size_t kMaxReplySize = kReplyHeaderSize + kMaxBufferLength;

// A decoded frame's buffers point into the bytes it was decoded from.
struct Request {
  uint32_t code = 0;
  uint32_t outLength = 0;
  std::span<const uint8_t> input;  // at most kMaxBufferLength bytes
};

struct Reply {
  NTSTATUS status = STATUS_SUCCESS;
  std::span<const uint8_t> output;  // bytesReturned is its size
};

inline std::vector<uint8_t> EncodeRequest(const Request& request) {
  std::vector<uint8_t> out = StartFrame(kRequestHeader, request.input.size());
  StoreLe32(out.data() + kReqCode, request.code);
  StoreLe32(out.data() + kReqInLength, static_cast<uint32_t>(request.input.size()));
  StoreLe32(out.data() + kReqOutLength, request.outLength);
  std::copy(request.input.begin(), request.input.end(), out.begin() + kRequestHeaderSize);
  return out;
}

// Malformed when the magic is wrong or a length is above kMaxBufferLength.
inline FrameStatus DecodeRequest(std::span<const uint8_t> bytes, Request& request, size_t& used) {
  return DecodeFrame(
      bytes, kRequestHeader, used,
      [](std::span<const uint8_t> header) -> std::optional<size_t> {
        const uint32_t inLength = LoadLe32(header.data() + kReqInLength);
        if (inLength > kMaxBufferLength || LoadLe32(header.data() + kReqOutLength) > kMaxBufferLength) {
          return std::nullopt;
        }
        return kRequestHeaderSize + inLength;
      },
      [&](std::span<const uint8_t> frame) {
        request.code = LoadLe32(frame.data() + kReqCode);
        request.outLength = LoadLe32(frame.data() + kReqOutLength);
        request.input = frame.subspan(kRequestHeaderSize);
      });
}

inline std::vector<uint8_t> EncodeReply(const Reply& reply) {
  std::vector<uint8_t> out = StartFrame(kReplyHeader, reply.output.size());
  StoreLeI32(out.data() + kRepStatus, reply.status);
  StoreLe32(out.data() + kRepBytes, static_cast<uint32_t>(reply.output.size()));
  std::copy(reply.output.begin(), reply.output.end(), out.begin() + kReplyHeaderSize);
  return out;
}

// The reply to a request that had room for outLength bytes: malformed when the magic is wrong or it
// claims more bytes than that.
inline FrameStatus DecodeReply(std::span<const uint8_t> bytes, uint32_t outLength, Reply& reply,
                               size_t& used) {
  return DecodeFrame(
      bytes, kReplyHeader, used,
      [outLength](std::span<const uint8_t> header) -> std::optional<size_t> {
        const uint32_t returned = LoadLe32(header.data() + kRepBytes);
        if (returned > outLength) return std::nullopt;
        return kReplyHeaderSize + returned;
      },
      [&](std::span<const uint8_t> frame) {
        reply.status = LoadLeI32(frame.data() + kRepStatus);
        reply.output = frame.subspan(kReplyHeaderSize);
      });
}

}  // namespace j6::devio::wire
