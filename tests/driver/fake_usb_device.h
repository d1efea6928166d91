// A USB device for the bottom of a device stack: records each control transfer and answers as told,
// or holds it until released or cancelled, as a keyboard that does not answer would.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/usb/usb_device.h"

namespace j6::test {

class FakeUsbDevice : public usb::IUsbDevice {
 public:
  struct Call {
    usb::ControlSetup setup;
    std::vector<uint8_t> data;  // host-to-device data stage
    std::chrono::milliseconds timeout{};
  };

  // Device-to-host transfers get these bytes; the result is their count unless SetResult overrides it.
  void SetAnswer(std::vector<uint8_t> answer);
  void SetResult(int result);
  void Hold(bool hold);
  void WaitUntilHeld();

  std::vector<Call> Calls();
  int Cancels();

  int ControlTransfer(const usb::ControlSetup& setup, uint8_t* data,
                      std::chrono::milliseconds timeout) override;
  std::string InterfaceName() const override;
  void CancelTransfer() override;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<uint8_t> m_answer;
  int m_result = 0;
  bool m_useResult = false;
  bool m_hold = false;
  bool m_held = false;
  bool m_cancelled = false;
  int m_cancels = 0;
  std::vector<Call> m_calls;
};

}  // namespace j6::test
