// The message framing of the i3 IPC protocol, which sway speaks too: "i3-ipc", the payload's length and
// the message type (both 32 bits in the machine's byte order), then the payload, JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace j6::i3ipc {

inline constexpr uint32_t kRunCommand = 0;
inline constexpr uint32_t kSubscribe = 2;
inline constexpr uint32_t kGetTree = 4;
inline constexpr uint32_t kGetVersion = 7;
inline constexpr uint32_t kEventBit = 0x80000000U;  // set in the type of events
inline constexpr size_t kHeaderSize = 14;
// No reply of a desktop comes near this; a larger length means the stream is not what it should be.
inline constexpr uint32_t kMaxPayload = 64U << 20;

std::string Frame(uint32_t type, std::string_view payload);

struct Message {
  uint32_t type = 0;
  std::string payload;
};

// The first whole message at the front of bytes, taken off them; nothing while it is incomplete. A header
// that is not one sets *broken.
std::optional<Message> TakeMessage(std::string& bytes, bool* broken);

// Sends a request on a blocking socket and reads its reply, skipping events, within limit.
std::optional<std::string> Request(int fd, uint32_t type, std::string_view payload,
                                   std::chrono::milliseconds limit);

}  // namespace j6::i3ipc
