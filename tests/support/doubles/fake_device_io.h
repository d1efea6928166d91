// A control device for tests of its callers: requests go to a handler the test supplies, and are
// recorded with their deadlines. Devices can be made absent, open handles can be made to fail as after a
// removal, and the host can be stopped; a handler that answers STATUS_PIPE_BROKEN breaks its handle, as a
// driver host that went away does.
#pragma once

#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/devio/device_io.h"

namespace j6::devio {

class FakeDeviceOpener final : public IDeviceOpener {
 public:
  struct Request {
    uint32_t code = 0;
    std::vector<uint8_t> input;
    uint32_t outputLength = 0;
    Deadline deadline = Deadline::Never();
  };
  // Fills output and returns the status; *bytesReturned starts at 0 and is capped at the output's size.
  using Handler = std::function<NTSTATUS(uint32_t code, std::span<const uint8_t> input,
                                         std::span<uint8_t> output, uint32_t* bytesReturned)>;

  // Without a handler every request succeeds with no bytes.
  explicit FakeDeviceOpener(Handler handler = nullptr);

  std::unique_ptr<IDeviceHandle> CreateFile(std::u16string_view path) override;

  // Whether "\\.\zokey" can be opened (default true), and whether handles already open still work.
  void SetPresent(bool present);
  void BreakOpenHandles();
  // A stopped host takes requests and never answers them: their deadlines pass (STATUS_IO_TIMEOUT); once
  // it runs again, the handles that wait for it see it respond.
  void SetHostStopped(bool stopped);

  std::vector<Request> Requests();
  int Opens();

 private:
  friend class FakeDeviceHandle;

  mutable std::mutex m_lock;
  Handler m_handler;
  bool m_present = true;
  bool m_hostStopped = false;
  int m_generation = 0;  // handles of an older generation are broken
  int m_opens = 0;
  std::vector<Request> m_requests;
};

}  // namespace j6::devio
