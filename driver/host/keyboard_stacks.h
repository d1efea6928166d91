// The PnP manager's part for the keyboards: a device stack for every keyboard that arrives (the USB
// bottom, then the driver's AddDevice and a start request) and its removal when the keyboard goes. A
// keyboard whose stack cannot be built or started (it refused the connection just then, say) gets its
// stack taken down and is tried again after a while, as long as it is there, with the wait doubling up
// to a limit.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "driver/wdm/device_object.h"
#include "platform/runtime/deadline.h"
#include "platform/runtime/unix_socket.h"
#include "platform/usb/usb_bus.h"

namespace j6::host {

inline constexpr std::chrono::seconds kFirstStartRetry{1};
inline constexpr std::chrono::seconds kLongestStartRetry{16};

class CKeyboardStacks {
 public:
  CKeyboardStacks(wdm::DRIVER_OBJECT* driver, usb::IUsbBus& bus);
  ~CKeyboardStacks();
  CKeyboardStacks(const CKeyboardStacks&) = delete;
  CKeyboardStacks& operator=(const CKeyboardStacks&) = delete;

  void OnChange(usb::UsbChange change, const usb::UsbDeviceInfo& device);
  void Arrived(const usb::UsbDeviceInfo& device);
  void Removed(const usb::UsbDeviceInfo& device);
  // Every stack gets its remove request, as when the system shuts down; no start is tried again.
  void RemoveAll();
  // A keyboard's device node changed (its permissions, say): the keyboards waiting to be tried again are
  // tried now.
  void RetryNow();

  size_t Count();
  // Keyboards waiting to be tried again, for tests.
  size_t RetriesPending();

 private:
  struct Retry {
    usb::UsbDeviceInfo device;
    std::chrono::seconds wait;  // before this try
    Deadline due;
  };

  // With m_lock held; false when the stack could not be built or started (it is then gone again).
  bool BuildStack(const usb::UsbDeviceInfo& device);
  void ScheduleRetry(const usb::UsbDeviceInfo& device, std::chrono::seconds wait);
  void RemoveStack(const std::string& name, wdm::DEVICE_OBJECT* physicalDevice);
  void RunRetries();

  wdm::DRIVER_OBJECT* m_driver;
  usb::IUsbBus& m_bus;
  std::mutex m_lock;                                    // changes are handled one at a time
  std::map<std::string, wdm::DEVICE_OBJECT*> m_stacks;  // by USB interface name
  std::map<std::string, Retry> m_retries;               // by USB interface name
  std::set<std::string> m_denied;  // keyboards this user may not open, whose cause has been logged
  bool m_stopping = false;
  UniqueFd m_wake;  // an event descriptor: the retries changed, or the end came
  std::thread m_retryThread;
};

}  // namespace j6::host
