// A control device for tests of its callers: requests go to a handler the test supplies, and are
// recorded. Devices can be made absent, and open handles can be made to fail as after a removal.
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

  std::vector<Request> Requests();
  int Opens();

 private:
  friend class FakeDeviceHandle;

  std::mutex m_lock;
  Handler m_handler;
  bool m_present = true;
  int m_generation = 0;  // handles of an older generation are broken
  int m_opens = 0;
  std::vector<Request> m_requests;
};

}  // namespace j6::devio
