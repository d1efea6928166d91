#include "tests/support/doubles/fake_device_io.h"

#include <algorithm>
#include <cstring>

namespace j6::devio {

class FakeDeviceHandle final : public IDeviceHandle {
 public:
  FakeDeviceHandle(FakeDeviceOpener& opener, int generation) : m_opener(opener), m_generation(generation) {}

  bool DeviceIoControl(uint32_t code, const void* input, uint32_t inputLength, void* output,
                       uint32_t outputLength, uint32_t* bytesReturned, Deadline deadline) override {
    if (bytesReturned != nullptr) *bytesReturned = 0;
    FakeDeviceOpener::Handler handler;
    {
      std::lock_guard guard(m_opener.m_lock);
      // As over the wire, a handle finds out that its host has gone when it next asks something.
      if (m_broken || m_answerOwed || m_generation != m_opener.m_generation) {
        m_broken = true;
        m_lastStatus = STATUS_PIPE_BROKEN;
        return false;
      }
      if (m_opener.m_hostStopped) {
        // The request lies in the stopped host's socket; the deadline passes without an answer.
        m_answerOwed = true;
        m_lastStatus = STATUS_IO_TIMEOUT;
        return false;
      }
      const auto* bytes = static_cast<const uint8_t*>(input);
      m_opener.m_requests.push_back(
          {code, std::vector<uint8_t>(bytes, bytes + inputLength), outputLength, deadline});
      handler = m_opener.m_handler;
    }
    // As over the wire: the input is taken whole before any output is written.
    const std::vector<uint8_t> in(static_cast<const uint8_t*>(input),
                                  static_cast<const uint8_t*>(input) + inputLength);
    std::vector<uint8_t> out(outputLength, 0);
    uint32_t bytes = 0;
    m_lastStatus = handler ? handler(code, in, out, &bytes) : STATUS_SUCCESS;
    // As over the wire, a host that broke the link stays broken.
    if (m_lastStatus == STATUS_PIPE_BROKEN) m_broken = true;
    bytes = NT_ERROR(m_lastStatus) ? 0 : std::min(bytes, outputLength);
    if (bytes > 0) std::memcpy(output, out.data(), bytes);
    if (bytesReturned != nullptr) *bytesReturned = bytes;
    return NT_SUCCESS(m_lastStatus);
  }

  NTSTATUS LastStatus() const override { return m_lastStatus; }

  bool Usable() const override { return !m_broken && !m_answerOwed; }

  bool HostResponded() override {
    std::lock_guard guard(m_opener.m_lock);
    return m_answerOwed && (!m_opener.m_hostStopped || m_generation != m_opener.m_generation);
  }

 private:
  FakeDeviceOpener& m_opener;
  int m_generation;
  bool m_broken = false;
  bool m_answerOwed = false;
  NTSTATUS m_lastStatus = STATUS_SUCCESS;
};

FakeDeviceOpener::FakeDeviceOpener(Handler handler) : m_handler(std::move(handler)) {}

std::unique_ptr<IDeviceHandle> FakeDeviceOpener::CreateFile(std::u16string_view path) {
  std::lock_guard guard(m_lock);
  if (!m_present || SocketNameForPath(path) != "zokey") return nullptr;
  ++m_opens;
  return std::make_unique<FakeDeviceHandle>(*this, m_generation);
}

void FakeDeviceOpener::SetPresent(bool present) {
  std::lock_guard guard(m_lock);
  m_present = present;
}

void FakeDeviceOpener::SetHostStopped(bool stopped) {
  std::lock_guard guard(m_lock);
  m_hostStopped = stopped;
}

void FakeDeviceOpener::BreakOpenHandles() {
  std::lock_guard guard(m_lock);
  ++m_generation;
}

std::vector<FakeDeviceOpener::Request> FakeDeviceOpener::Requests() {
  std::lock_guard guard(m_lock);
  return m_requests;
}

int FakeDeviceOpener::Opens() {
  std::lock_guard guard(m_lock);
  return m_opens;
}

}  // namespace j6::devio
