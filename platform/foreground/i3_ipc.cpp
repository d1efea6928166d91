#include "platform/foreground/i3_ipc.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/runtime/deadline.h"
#include "platform/runtime/unix_socket.h"

namespace j6::i3ipc {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicSize = 6;

}  // namespace

std::string Frame(uint32_t type, std::string_view payload) {
  std::string frame(kMagic, kMagicSize);
  const auto length = static_cast<uint32_t>(payload.size());
  frame.append(reinterpret_cast<const char*>(&length), sizeof length);
  frame.append(reinterpret_cast<const char*>(&type), sizeof type);
  frame.append(payload);
  return frame;
}

std::optional<Message> TakeMessage(std::string& bytes, bool* broken) {
  *broken = false;
  if (bytes.size() < kHeaderSize) {
    *broken = bytes.compare(0, bytes.size(), kMagic, std::min(bytes.size(), kMagicSize)) != 0;
    return std::nullopt;
  }
  uint32_t length = 0;
  Message message;
  std::memcpy(&length, bytes.data() + kMagicSize, sizeof length);
  std::memcpy(&message.type, bytes.data() + kMagicSize + 4, sizeof message.type);
  if (bytes.compare(0, kMagicSize, kMagic) != 0 || length > kMaxPayload) {
    *broken = true;
    return std::nullopt;
  }
  if (bytes.size() < kHeaderSize + length) return std::nullopt;
  message.payload = bytes.substr(kHeaderSize, length);
  bytes.erase(0, kHeaderSize + length);
  return message;
}

std::optional<std::string> Request(int fd, uint32_t type, std::string_view payload,
                                   std::chrono::milliseconds limit) {
  const Deadline deadline = Deadline::After(limit);
  const std::string frame = Frame(type, payload);
  if (WriteFull(fd, frame.data(), frame.size(), deadline) != IoResult::Done) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    bool broken = false;
    while (auto message = TakeMessage(bytes, &broken)) {
      if (message->type == type) return std::move(message->payload);
    }
    if (broken) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (ProcessClock().Poll(std::span(&p, 1), deadline) <= 0) return std::nullopt;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace j6::i3ipc
