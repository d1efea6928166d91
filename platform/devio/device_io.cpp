#include "platform/devio/device_io.h"

#include <poll.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/devio/wire.h"
#include "platform/runtime/frame_reader.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_socket.h"

namespace j6::devio {
namespace {

class SocketDeviceHandle final : public IDeviceHandle {
 public:
  explicit SocketDeviceHandle(UniqueFd fd) : m_fd(std::move(fd)) {}

  bool DeviceIoControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                       uint32_t outputLength, uint32_t* bytesReturned, Deadline deadline) override {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    if (!Usable()) return Fail(STATUS_PIPE_BROKEN);
    if (inputLength > wire::kMaxBufferLength || outputLength > wire::kMaxBufferLength ||
        (inputLength > 0 && input == nullptr) || (outputLength > 0 && output == nullptr)) {
      return Fail(STATUS_INVALID_PARAMETER);
    }
    const std::vector<uint8_t> frame = wire::EncodeRequest(
        {code, outputLength, {static_cast<const uint8_t*>(input), static_cast<size_t>(inputLength)}});
    IoResult io = WriteFull(m_fd.Get(), frame.data(), frame.size(), deadline);
    if (io != IoResult::Done) return Lost(io);

    wire::Reply reply;
    size_t used = 0;
    std::span<const uint8_t> bytes;
    const FrameMeasure measure = [&](std::span<const uint8_t> received, size_t& size) {
      return wire::DecodeReply(received, outputLength, reply, size);
    };
    io = ReadFrame(m_fd.Get(), m_reader, measure, deadline, &bytes);
    if (io != IoResult::Done) return Lost(io);
    // More than one answer to one request: the host is out of step with its requests.
    if (wire::DecodeReply(bytes, outputLength, reply, used) != FrameStatus::kComplete ||
        m_reader.Held() != used) {
      return Lost(IoResult::Failed);
    }
    if (!reply.output.empty()) std::memcpy(output, reply.output.data(), reply.output.size());
    if (bytesReturned != nullptr) *bytesReturned = static_cast<uint32_t>(reply.output.size());
    m_reader.Consume(used);
    m_lastStatus = reply.status;
    return NT_SUCCESS(reply.status);
  }

  NTSTATUS LastStatus() const override { return m_lastStatus; }
  bool Usable() const override { return m_fd.Valid() && !m_answerOwed; }

  bool HostResponded() override {
    if (!m_answerOwed) return false;
    pollfd p{m_fd.Get(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  bool Fail(NTSTATUS status) {
    m_lastStatus = status;
    return false;
  }

  // A connection that broke or carried nonsense is closed. One whose deadline passed cannot be trusted to
  // stay in step with its requests either (a late answer would be taken for the next request's), but it
  // is kept to see the host respond at last.
  bool Lost(IoResult io) {
    if (io == IoResult::TimedOut) {
      m_answerOwed = true;
      return Fail(STATUS_IO_TIMEOUT);
    }
    m_fd.Reset();
    return Fail(STATUS_PIPE_BROKEN);
  }

  UniqueFd m_fd;
  bool m_answerOwed = false;
  FrameReader m_reader{wire::kMaxReplySize};
  NTSTATUS m_lastStatus = STATUS_SUCCESS;
};

class SocketDeviceOpener final : public IDeviceOpener {
 public:
  std::unique_ptr<IDeviceHandle> CreateFile(std::u16string_view path) override {
    const std::string name = SocketNameForPath(path);
    if (name.empty()) return nullptr;
    UniqueFd fd = ConnectUnixSocket((RuntimeDirPath() / name).string(), Deadline::Now());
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
  if (path.substr(0, kPrefix.size()) != kPrefix) return {};
  return wire::LinkSocketName(path.substr(kPrefix.size()));
}

}  // namespace j6::devio
