#include "platform/devio/device_io.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/devio/wire.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_socket.h"

namespace j6::devio {
namespace {

constexpr std::chrono::milliseconds kNoLimit{-1};

class SocketDeviceHandle final : public IDeviceHandle {
 public:
  explicit SocketDeviceHandle(UniqueFd fd) : m_fd(std::move(fd)) {}

  bool DeviceIoControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                       uint32_t outputLength, uint32_t* bytesReturned) override {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    if (!m_fd.Valid()) return Fail(STATUS_PIPE_BROKEN);
    if (inputLength > wire::kMaxBufferLength || outputLength > wire::kMaxBufferLength ||
        (inputLength > 0 && input == nullptr) || (outputLength > 0 && output == nullptr)) {
      return Fail(STATUS_INVALID_PARAMETER);
    }
    const wire::RequestHeader request{code, inputLength, outputLength};
    std::vector<uint8_t> frame(wire::kRequestHeaderSize + inputLength);
    wire::EncodeRequestHeader(request, frame.data());
    if (inputLength > 0) std::memcpy(frame.data() + wire::kRequestHeaderSize, input, inputLength);
    if (WriteFull(m_fd.Get(), frame.data(), frame.size(), kNoLimit) != IoResult::Done) return Broken();

    uint8_t header[wire::kReplyHeaderSize];
    wire::ReplyHeader reply;
    if (ReadFull(m_fd.Get(), header, sizeof header, kNoLimit) != IoResult::Done ||
        !wire::DecodeReplyHeader(header, request, reply)) {
      return Broken();
    }
    if (reply.bytesReturned > 0 &&
        ReadFull(m_fd.Get(), output, reply.bytesReturned, kNoLimit) != IoResult::Done) {
      return Broken();
    }
    if (bytesReturned != nullptr) *bytesReturned = reply.bytesReturned;
    m_lastStatus = reply.status;
    return NT_SUCCESS(reply.status);
  }

  NTSTATUS LastStatus() const override { return m_lastStatus; }

 private:
  bool Fail(NTSTATUS status) {
    m_lastStatus = status;
    return false;
  }

  // A connection that broke or carried nonsense cannot be trusted to stay in step with its requests.
  bool Broken() {
    m_fd.Reset();
    return Fail(STATUS_PIPE_BROKEN);
  }

  UniqueFd m_fd;
  NTSTATUS m_lastStatus = STATUS_SUCCESS;
};

class SocketDeviceOpener final : public IDeviceOpener {
 public:
  std::unique_ptr<IDeviceHandle> CreateFile(std::u16string_view path) override {
    const std::string name = SocketNameForPath(path);
    if (name.empty()) return nullptr;
    UniqueFd fd = ConnectUnixSocket((RuntimeDirPath() / name).string());
    // A device served by another user is never talked to.
    if (!fd.Valid() || !PeerIsSameUser(fd.Get())) return nullptr;
    return std::make_unique<SocketDeviceHandle>(std::move(fd));
  }
};

}  // namespace

std::unique_ptr<IDeviceOpener> CreateDeviceOpener() {
  return std::make_unique<SocketDeviceOpener>();
}

std::string SocketNameForPath(std::u16string_view path) {
  constexpr std::u16string_view kPrefix = u"\\\\.\\";
  constexpr size_t kMaxName = 64;
  if (path.size() <= kPrefix.size() || path.substr(0, kPrefix.size()) != kPrefix) return {};
  const std::u16string_view name = path.substr(kPrefix.size());
  if (name.size() > kMaxName) return {};
  std::string socketName;
  for (const char16_t c : name) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool other = (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    if (!letter && !other) return {};
    socketName.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c));
  }
  return socketName;
}

}  // namespace j6::devio
