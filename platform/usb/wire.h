// Frames between a client of an emulated keyboard and the emulator, over the stream socket
// $RUNTIME/usb/04d9-a059-<serial>. One request, one reply; little-endian, fixed headers, bounded lengths.
// A frame that breaks a rule closes its connection.
//
// Request: magic u32, bmRequestType u8, bRequest u8, wValue u16, wIndex u16, wLength u16, then wLength
//          bytes when the direction is host to device.
// Reply:   magic u32, status i32 (0 or a kUsbError... code; -9 is a stall), actual length u32, then the
//          bytes read when the direction is device to host and the status is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/usb/usb_device.h"

namespace j6::usb::wire {

// An emulated keyboard is present while its socket $RUNTIME/<kSocketFolder>/<kSocketPrefix><serial> exists.
inline constexpr std::string_view kSocketFolder = "usb";
inline constexpr std::string_view kSocketPrefix = "04d9-a059-";

inline std::string SocketFileName(std::string_view serial) {
  return std::string(kSocketPrefix) + std::string(serial);
}

inline constexpr uint32_t kMagic = 0x43425355;  // "USBC"
inline constexpr size_t kRequestHeaderSize = 12;
inline constexpr size_t kReplyHeaderSize = 12;
// The largest data stage either side accepts; the keyboard's largest table is 608 bytes.
inline constexpr uint16_t kMaxDataLength = 4096;

// Request header offsets.
inline constexpr size_t kReqMagic = 0;
inline constexpr size_t kReqRequestType = 4;
inline constexpr size_t kReqRequest = 5;
inline constexpr size_t kReqValue = 6;
inline constexpr size_t kReqIndex = 8;
inline constexpr size_t kReqLength = 10;
static_assert(kReqLength + 2 == kRequestHeaderSize);

// Reply header offsets.
inline constexpr size_t kRepMagic = 0;
inline constexpr size_t kRepStatus = 4;
inline constexpr size_t kRepActual = 8;
static_assert(kRepActual + 4 == kReplyHeaderSize);

inline bool IsDeviceToHost(const ControlSetup& setup) {
  return (setup.requestType & kDirIn) != 0;
}

// Bytes of data that follow a request header.
inline size_t RequestDataSize(const ControlSetup& setup) {
  return IsDeviceToHost(setup) ? 0 : setup.length;
}

inline void EncodeRequestHeader(const ControlSetup& setup, uint8_t* out) {
  StoreLe32(out + kReqMagic, kMagic);
  out[kReqRequestType] = setup.requestType;
  out[kReqRequest] = setup.request;
  StoreLe16(out + kReqValue, setup.value);
  StoreLe16(out + kReqIndex, setup.index);
  StoreLe16(out + kReqLength, setup.length);
}

// False when the magic is wrong or the data stage is longer than kMaxDataLength.
inline bool DecodeRequestHeader(const uint8_t* in, ControlSetup& setup) {
  if (LoadLe32(in + kReqMagic) != kMagic) return false;
  setup.requestType = in[kReqRequestType];
  setup.request = in[kReqRequest];
  setup.value = LoadLe16(in + kReqValue);
  setup.index = LoadLe16(in + kReqIndex);
  setup.length = LoadLe16(in + kReqLength);
  return setup.length <= kMaxDataLength;
}

struct ReplyHeader {
  int32_t status = 0;
  uint32_t actualLength = 0;
};

inline void EncodeReplyHeader(const ReplyHeader& reply, uint8_t* out) {
  StoreLe32(out + kRepMagic, kMagic);
  StoreLeI32(out + kRepStatus, reply.status);
  StoreLe32(out + kRepActual, reply.actualLength);
}

// False when the magic is wrong, or the reply does not fit the request it answers: a failure that claims
// bytes, or more bytes than were asked for.
inline bool DecodeReplyHeader(const uint8_t* in, const ControlSetup& request, ReplyHeader& reply) {
  if (LoadLe32(in + kRepMagic) != kMagic) return false;
  reply.status = LoadLeI32(in + kRepStatus);
  reply.actualLength = LoadLe32(in + kRepActual);
  if (reply.status > 0) return false;
  if (reply.status < 0) return reply.actualLength == 0;
  return reply.actualLength <= request.length;
}

// Bytes of data that follow a reply header.
inline size_t ReplyDataSize(const ControlSetup& request, const ReplyHeader& reply) {
  return IsDeviceToHost(request) && reply.status == 0 ? reply.actualLength : 0;
}

}  // namespace j6::usb::wire
