// Frames between a user of the control device "\\.\zokey" and the driver host, over the stream socket
// $RUNTIME/zokey. One connection is one open handle; each request gets one reply, in order.
// Little-endian, fixed headers, bounded lengths; a frame that breaks a rule closes its connection.
//
// Request: magic u32, code u32, inLen u32 (at most 4096), outLen u32 (at most 4096), then inLen bytes.
// Reply:   magic u32, status u32 (the NTSTATUS), bytesReturned u32 (at most outLen), then those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/devio/nt_status.h"

namespace j6::devio::wire {

// The socket's name in the runtime directory: the device's name as user mode spells it, in lower case.
inline constexpr std::string_view kZokeySocketName = "zokey";

inline constexpr uint32_t kMagic = 0x594B4F5A;  // "ZOKY"
inline constexpr uint32_t kMaxBufferLength = 4096;
inline constexpr size_t kRequestHeaderSize = 16;
inline constexpr size_t kReplyHeaderSize = 12;

// Request header offsets.
inline constexpr size_t kReqMagic = 0;
inline constexpr size_t kReqCode = 4;
inline constexpr size_t kReqInLength = 8;
inline constexpr size_t kReqOutLength = 12;
static_assert(kReqOutLength + 4 == kRequestHeaderSize);

// Reply header offsets.
inline constexpr size_t kRepMagic = 0;
inline constexpr size_t kRepStatus = 4;
inline constexpr size_t kRepBytes = 8;
static_assert(kRepBytes + 4 == kReplyHeaderSize);

struct RequestHeader {
  uint32_t code = 0;
  uint32_t inLength = 0;
  uint32_t outLength = 0;
};

struct ReplyHeader {
  NTSTATUS status = STATUS_SUCCESS;
  uint32_t bytesReturned = 0;
};

inline void EncodeRequestHeader(const RequestHeader& request, uint8_t* out) {
  StoreLe32(out + kReqMagic, kMagic);
  StoreLe32(out + kReqCode, request.code);
  StoreLe32(out + kReqInLength, request.inLength);
  StoreLe32(out + kReqOutLength, request.outLength);
}

// False when the magic is wrong or a length is above kMaxBufferLength.
inline bool DecodeRequestHeader(const uint8_t* in, RequestHeader& request) {
  if (LoadLe32(in + kReqMagic) != kMagic) return false;
  request.code = LoadLe32(in + kReqCode);
  request.inLength = LoadLe32(in + kReqInLength);
  request.outLength = LoadLe32(in + kReqOutLength);
  return request.inLength <= kMaxBufferLength && request.outLength <= kMaxBufferLength;
}

inline void EncodeReplyHeader(const ReplyHeader& reply, uint8_t* out) {
  StoreLe32(out + kRepMagic, kMagic);
  StoreLeI32(out + kRepStatus, reply.status);
  StoreLe32(out + kRepBytes, reply.bytesReturned);
}

// False when the magic is wrong or the reply claims more bytes than the request had room for.
inline bool DecodeReplyHeader(const uint8_t* in, const RequestHeader& request, ReplyHeader& reply) {
  if (LoadLe32(in + kRepMagic) != kMagic) return false;
  reply.status = LoadLeI32(in + kRepStatus);
  reply.bytesReturned = LoadLe32(in + kRepBytes);
  return reply.bytesReturned <= request.outLength;
}

}  // namespace j6::devio::wire
