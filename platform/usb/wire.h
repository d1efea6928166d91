// Frames between a client of an emulated keyboard and the emulator, over the stream socket
// $RUNTIME/usb/04d9-a059-<serial>. One request, one reply; little-endian, fixed headers, bounded lengths.
// A frame that breaks a rule closes its connection.
//
// Request: magic u32, bmRequestType u8, bRequest u8, wValue u16, wIndex u16, wLength u16, then wLength
//          bytes when the direction is host to device.
// Reply:   magic u32, status i32 (0 or a kUsbError... code; -9 is a stall), actual length u32, then the
//          bytes read when the direction is device to host and the status is 0.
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
#include "platform/runtime/frame_header.h"
#include "platform/runtime/frame_status.h"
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
inline constexpr FrameHeader kRequestHeader{kMagic, kRequestHeaderSize};
inline constexpr FrameHeader kReplyHeader{kMagic, kReplyHeaderSize};

// Request header offsets.
inline constexpr size_t kReqMagic = kFrameMagicOffset;
inline constexpr size_t kReqRequestType = 4;
inline constexpr size_t kReqRequest = 5;
inline constexpr size_t kReqValue = 6;
inline constexpr size_t kReqIndex = 8;
inline constexpr size_t kReqLength = 10;
static_assert(kReqLength + 2 == kRequestHeaderSize);

// Reply header offsets.
inline constexpr size_t kRepMagic = kFrameMagicOffset;
inline constexpr size_t kRepStatus = 4;
inline constexpr size_t kRepActual = 8;
static_assert(kRepActual + 4 == kReplyHeaderSize);

inline constexpr size_t kMaxRequestSize = kRequestHeaderSize + kMaxDataLength;
inline constexpr size_t kMaxReplySize = kReplyHeaderSize + kMaxDataLength;

inline bool IsDeviceToHost(const ControlSetup& setup) {
  return (setup.requestType & kDirIn) != 0;
}

// Bytes of data that follow a request header.
inline size_t RequestDataSize(const ControlSetup& setup) {
  return IsDeviceToHost(setup) ? 0 : setup.length;
}

// A decoded frame's data points into the bytes it was decoded from.
struct Request {
  ControlSetup setup;
  std::span<const uint8_t> data;  // the data stage, host to device only
};

struct Reply {
  int32_t status = 0;
  uint32_t actualLength = 0;
  std::span<const uint8_t> data;  // the bytes read, device to host after a success only
};

inline std::vector<uint8_t> EncodeRequest(const Request& request) {
  const size_t dataSize = RequestDataSize(request.setup);
  std::vector<uint8_t> out = StartFrame(kRequestHeader, dataSize);
  out[kReqRequestType] = request.setup.requestType;
  out[kReqRequest] = request.setup.request;
  StoreLe16(out.data() + kReqValue, request.setup.value);
  StoreLe16(out.data() + kReqIndex, request.setup.index);
  StoreLe16(out.data() + kReqLength, request.setup.length);
  std::copy_n(request.data.begin(), std::min(dataSize, request.data.size()),
              out.begin() + kRequestHeaderSize);
  return out;
}

// Malformed when the magic is wrong or the data stage is longer than kMaxDataLength.
inline FrameStatus DecodeRequest(std::span<const uint8_t> bytes, Request& request, size_t& used) {
  ControlSetup setup;
  return DecodeFrame(
      bytes, kRequestHeader, used,
      [&setup](std::span<const uint8_t> header) -> std::optional<size_t> {
        const uint8_t* in = header.data();
        setup.requestType = in[kReqRequestType];
        setup.request = in[kReqRequest];
        setup.value = LoadLe16(in + kReqValue);
        setup.index = LoadLe16(in + kReqIndex);
        setup.length = LoadLe16(in + kReqLength);
        if (setup.length > kMaxDataLength) return std::nullopt;
        return kRequestHeaderSize + RequestDataSize(setup);
      },
      [&](std::span<const uint8_t> frame) {
        request.setup = setup;
        request.data = frame.subspan(kRequestHeaderSize);
      });
}

inline std::vector<uint8_t> EncodeReply(const Reply& reply) {
  std::vector<uint8_t> out = StartFrame(kReplyHeader, reply.data.size());
  StoreLeI32(out.data() + kRepStatus, reply.status);
  StoreLe32(out.data() + kRepActual, reply.actualLength);
  std::copy(reply.data.begin(), reply.data.end(), out.begin() + kReplyHeaderSize);
  return out;
}

// The reply to the request asked: malformed when the magic is wrong, or it does not fit that request (a
// failure that claims bytes, or more bytes than were asked for).
inline FrameStatus DecodeReply(std::span<const uint8_t> bytes, const ControlSetup& asked, Reply& reply,
                               size_t& used) {
  return DecodeFrame(
      bytes, kReplyHeader, used,
      [&asked](std::span<const uint8_t> header) -> std::optional<size_t> {
        const int32_t status = LoadLeI32(header.data() + kRepStatus);
        const uint32_t actual = LoadLe32(header.data() + kRepActual);
        if (status > 0 || (status < 0 && actual != 0) || (status == 0 && actual > asked.length)) {
          return std::nullopt;
        }
        return kReplyHeaderSize + (IsDeviceToHost(asked) && status == 0 ? actual : 0);
      },
      [&](std::span<const uint8_t> frame) {
        reply.status = LoadLeI32(frame.data() + kRepStatus);
        reply.actualLength = LoadLe32(frame.data() + kRepActual);
        reply.data = frame.subspan(kReplyHeaderSize);
      });
}

}  // namespace j6::usb::wire
