#include "tests/driver/fake_usb_device.h"

#include <algorithm>
#include <cstring>

namespace j6::test {

void FakeUsbDevice::SetAnswer(std::vector<uint8_t> answer) {
  std::lock_guard guard(m_lock);
  m_answer = std::move(answer);
}

void FakeUsbDevice::SetResult(int result) {
  std::lock_guard guard(m_lock);
  m_result = result;
  m_useResult = true;
}

void FakeUsbDevice::Hold(bool hold) {
  std::lock_guard guard(m_lock);
  m_hold = hold;
  m_changed.notify_all();
}

void FakeUsbDevice::WaitUntilHeld() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [this] { return m_held; });
}

std::vector<FakeUsbDevice::Call> FakeUsbDevice::Calls() {
  std::lock_guard guard(m_lock);
  return m_calls;
}

int FakeUsbDevice::Cancels() {
  std::lock_guard guard(m_lock);
  return m_cancels;
}

int FakeUsbDevice::ControlTransfer(const usb::ControlSetup& setup, uint8_t* data,
                                   std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  const bool in = (setup.requestType & usb::kDirIn) != 0;
  Call call{setup, {}, timeout};
  if (!in) call.data.assign(data, data + setup.length);
  m_calls.push_back(call);
  if (m_hold) {
    m_held = true;
    m_cancelled = false;
    m_changed.notify_all();
    const bool released = m_changed.wait_for(lock, timeout, [this] { return !m_hold || m_cancelled; });
    m_held = false;
    if (m_cancelled) return usb::kUsbErrorInterrupted;
    if (!released) return usb::kUsbErrorTimeout;
  }
  if (m_useResult && m_result < 0) return m_result;
  int moved = setup.length;
  if (in) {
    moved = static_cast<int>(std::min<size_t>(setup.length, m_answer.size()));
    if (moved > 0) std::memcpy(data, m_answer.data(), static_cast<size_t>(moved));
  }
  return m_useResult ? std::min(m_result, moved) : moved;
}

std::string FakeUsbDevice::InterfaceName() const {
  return "\\\\?\\USB#VID_04D9&PID_A059#fake#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

void FakeUsbDevice::CancelTransfer() {
  std::lock_guard guard(m_lock);
  ++m_cancels;
  if (m_held) m_cancelled = true;
  m_changed.notify_all();
}

}  // namespace j6::test
