// Frames of the window-message bus between processes, over the stream socket $RUNTIME/win/<pid> of the
// process that owns the target window. Each request gets exactly one reply; little-endian, fixed headers,
// bounded lengths. A frame that breaks a rule closes its connection and nothing else.
//
// Request: magic u32, kind u32 (1 post, 2 send, 3 find by title), hwnd u64 (0 for find), msg u32,
//          reserved u32 (0), wParam u64 (for find: the title's length in UTF-16 units, at most 259),
//          lParam i64, then for find the title in UTF-16LE.
// Reply:   magic u32, status u32 (0 done, 1 no such window, 2 refused), result i64 (the handler's result
//          for a send, the window handle for a find, 0 otherwise).
#pragma once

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

namespace j6::win::wire {

inline constexpr std::string_view kSocketFolder = "win";

inline constexpr uint32_t kMagic = 0x4D57364A;  // "J6WM"
inline constexpr size_t kRequestHeaderSize = 40;
inline constexpr size_t kReplySize = 16;
// Window titles are at most 259 units, as a title buffer of 260 with its terminator holds.
inline constexpr uint64_t kMaxTitleUnits = 259;
inline constexpr size_t kMaxRequestSize = kRequestHeaderSize + 2 * kMaxTitleUnits;
inline constexpr FrameHeader kRequestHeader{kMagic, kRequestHeaderSize};
inline constexpr FrameHeader kReplyHeader{kMagic, kReplySize};

enum class Kind : uint32_t { kPost = 1, kSend = 2, kFind = 3 };
enum class Status : uint32_t { kDone = 0, kNoSuchWindow = 1, kRefused = 2 };

// Request header offsets.
inline constexpr size_t kReqMagic = kFrameMagicOffset;
inline constexpr size_t kReqKind = 4;
inline constexpr size_t kReqHwnd = 8;
inline constexpr size_t kReqMsg = 16;
inline constexpr size_t kReqReserved = 20;
inline constexpr size_t kReqWParam = 24;
inline constexpr size_t kReqLParam = 32;
static_assert(kReqLParam + 8 == kRequestHeaderSize);

// Reply offsets.
inline constexpr size_t kRepMagic = kFrameMagicOffset;
inline constexpr size_t kRepStatus = 4;
inline constexpr size_t kRepResult = 8;
static_assert(kRepResult + 8 == kReplySize);

struct Request {
  Kind kind = Kind::kPost;
  uint64_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  std::u16string title;  // find only; wParam carries its length on the wire
};

struct Reply {
  Status status = Status::kDone;
  int64_t result = 0;
};

// The bytes of a request. For a find, wParam is taken from the title; a title longer than kMaxTitleUnits
// cannot be asked for and gives no bytes.
inline std::vector<uint8_t> EncodeRequest(const Request& request) {
  const bool find = request.kind == Kind::kFind;
  if (find && request.title.size() > kMaxTitleUnits) return {};
  std::vector<uint8_t> out = StartFrame(kRequestHeader, find ? 2 * request.title.size() : 0);
  StoreLe32(out.data() + kReqKind, static_cast<uint32_t>(request.kind));
  StoreLe64(out.data() + kReqHwnd, find ? 0 : request.hwnd);
  StoreLe32(out.data() + kReqMsg, request.msg);
  StoreLe32(out.data() + kReqReserved, 0);
  StoreLe64(out.data() + kReqWParam, find ? request.title.size() : request.wParam);
  StoreLeI64(out.data() + kReqLParam, request.lParam);
  if (find) {
    for (size_t i = 0; i < request.title.size(); ++i) {
      StoreLe16(out.data() + kRequestHeaderSize + 2 * i, request.title[i]);
    }
  }
  return out;
}

// Malformed when the magic, the kind or the reserved field is not one of ours, or a find names a window
// or a title longer than kMaxTitleUnits.
inline FrameStatus DecodeRequest(std::span<const uint8_t> bytes, Request& request, size_t& used) {
  return DecodeFrame(
      bytes, kRequestHeader, used,
      [](std::span<const uint8_t> header) -> std::optional<size_t> {
        const uint8_t* in = header.data();
        const uint32_t kind = LoadLe32(in + kReqKind);
        if (LoadLe32(in + kReqReserved) != 0 || kind < static_cast<uint32_t>(Kind::kPost) ||
            kind > static_cast<uint32_t>(Kind::kFind)) {
          return std::nullopt;
        }
        if (static_cast<Kind>(kind) != Kind::kFind) return kRequestHeaderSize;
        const uint64_t titleUnits = LoadLe64(in + kReqWParam);
        if (LoadLe64(in + kReqHwnd) != 0 || titleUnits > kMaxTitleUnits) return std::nullopt;
        return kRequestHeaderSize + 2 * static_cast<size_t>(titleUnits);
      },
      [&](std::span<const uint8_t> frame) {
        const uint8_t* in = frame.data();
        request.kind = static_cast<Kind>(LoadLe32(in + kReqKind));
        request.hwnd = LoadLe64(in + kReqHwnd);
        request.msg = LoadLe32(in + kReqMsg);
        request.wParam = LoadLe64(in + kReqWParam);
        request.lParam = LoadLeI64(in + kReqLParam);
        request.title.resize((frame.size() - kRequestHeaderSize) / 2);
        for (size_t i = 0; i < request.title.size(); ++i) {
          request.title[i] = static_cast<char16_t>(LoadLe16(in + kRequestHeaderSize + 2 * i));
        }
      });
}

inline std::vector<uint8_t> EncodeReply(const Reply& reply) {
  std::vector<uint8_t> out = StartFrame(kReplyHeader, 0);
  StoreLe32(out.data() + kRepStatus, static_cast<uint32_t>(reply.status));
  StoreLeI64(out.data() + kRepResult, reply.result);
  return out;
}

// Malformed when the magic or the status is not one of ours.
inline FrameStatus DecodeReply(std::span<const uint8_t> bytes, Reply& reply, size_t& used) {
  return DecodeFrame(
      bytes, kReplyHeader, used,
      [](std::span<const uint8_t> header) -> std::optional<size_t> {
        if (LoadLe32(header.data() + kRepStatus) > static_cast<uint32_t>(Status::kRefused))
          return std::nullopt;
        return kReplySize;
      },
      [&](std::span<const uint8_t> frame) {
        reply = Reply{static_cast<Status>(LoadLe32(frame.data() + kRepStatus)),
                      LoadLeI64(frame.data() + kRepResult)};
      });
}

}  // namespace j6::win::wire
