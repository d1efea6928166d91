// The PnP manager's part for the keyboards: a device stack for every keyboard that arrives (the USB
// bottom, then the driver's AddDevice and a start request) and its removal when the keyboard goes.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "driver/wdm/device_object.h"
#include "platform/usb/usb_bus.h"

namespace j6::host {

class CKeyboardStacks {
 public:
  CKeyboardStacks(wdm::DRIVER_OBJECT* driver, usb::IUsbBus& bus);
  ~CKeyboardStacks();
  CKeyboardStacks(const CKeyboardStacks&) = delete;
  CKeyboardStacks& operator=(const CKeyboardStacks&) = delete;

  void OnChange(usb::UsbChange change, const usb::UsbDeviceInfo& device);
  void Arrived(const usb::UsbDeviceInfo& device);
  void Removed(const usb::UsbDeviceInfo& device);
  // Every stack gets its remove request, as when the system shuts down.
  void RemoveAll();

  size_t Count();

 private:
  void RemoveStack(const std::string& name, wdm::DEVICE_OBJECT* physicalDevice);

  wdm::DRIVER_OBJECT* m_driver;
  usb::IUsbBus& m_bus;
  std::mutex m_lock;                                    // changes are handled one at a time
  std::map<std::string, wdm::DEVICE_OBJECT*> m_stacks;  // by USB interface name
};

}  // namespace j6::host
