// A USB device for the bottom of a device stack: records each control transfer with its deadline and
// answers as told, or holds it until released, cancelled or the deadline (on the process's clock), as a
// keyboard that does not answer would.
#pragma once

#include <sys/eventfd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/runtime/unix_socket.h"
#include "platform/usb/usb_device.h"

namespace j6::test {

class FakeUsbDevice : public usb::IUsbDevice {
 public:
  struct Call {
    usb::ControlSetup setup;
    std::vector<uint8_t> data;  // host-to-device data stage
    Deadline deadline = Deadline::Never();
  };

  // Device-to-host transfers get these bytes; the result is their count unless SetResult overrides it.
  void SetAnswer(std::vector<uint8_t> answer);
  void SetResult(int result);
  void Hold(bool hold);
  void WaitUntilHeld();
  // Until the held transfer has ended (released, cancelled or timed out).
  void WaitUntilReleased();

  std::vector<Call> Calls();
  int Cancels();

  int ControlTransfer(const usb::ControlSetup& setup, uint8_t* data, Deadline deadline) override;
  std::string InterfaceName() const override;
  void CancelTransfer() override;

 private:
  void Signal();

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
  UniqueFd m_release{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};  // wakes a held transfer
};

}  // namespace j6::test
