#include "tests/driver/fake_usb_device.h"

#include <poll.h>
#include <unistd.h>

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
  Signal();
}

void FakeUsbDevice::Signal() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_release.Get(), &one, sizeof one);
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

int FakeUsbDevice::ControlTransfer(const usb::ControlSetup& setup, uint8_t* data, Deadline deadline) {
  std::unique_lock lock(m_lock);
  const bool in = (setup.requestType & usb::kDirIn) != 0;
  Call call{setup, {}, deadline};
  if (!in) call.data.assign(data, data + setup.length);
  m_calls.push_back(call);
  if (m_hold) {
    m_held = true;
    m_cancelled = false;
    m_changed.notify_all();
    // Held on the process's clock, so a test that moves the clock sees the transfer's deadline pass.
    bool timedOut = false;
    while (m_hold && !m_cancelled && !timedOut) {
      lock.unlock();
      pollfd wake{m_release.Get(), POLLIN, 0};
      timedOut = ProcessClock().Poll({&wake, 1}, deadline) == 0;
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = ::read(m_release.Get(), &count, sizeof count);
      lock.lock();
    }
    m_held = false;
    m_changed.notify_all();
    if (m_cancelled) return usb::kUsbErrorInterrupted;
    if (m_hold) return usb::kUsbErrorTimeout;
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
  Signal();
}

void FakeUsbDevice::WaitUntilReleased() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [this] { return !m_held; });
}

}  // namespace j6::test
