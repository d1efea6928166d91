#include "driver/host/keyboard_stacks.h"

#include <cstdio>
#include <memory>

#include "driver/wdm/io_requests.h"
#include "driver/wdm/irp.h"
#include "driver/wdm/usb_physical_device.h"

namespace j6::host {

CKeyboardStacks::CKeyboardStacks(wdm::DRIVER_OBJECT* driver, usb::IUsbBus& bus)
    : m_driver(driver), m_bus(bus) {}

CKeyboardStacks::~CKeyboardStacks() {
  RemoveAll();
}

void CKeyboardStacks::OnChange(usb::UsbChange change, const usb::UsbDeviceInfo& device) {
  if (change == usb::UsbChange::Arrival) {
    Arrived(device);
  } else {
    Removed(device);
  }
}

void CKeyboardStacks::Arrived(const usb::UsbDeviceInfo& device) {
  std::lock_guard guard(m_lock);
  const std::string& name = device.usbInterfaceName;
  if (m_stacks.count(name) != 0) return;
  int error = 0;
  std::shared_ptr<usb::IUsbDevice> usbDevice = m_bus.Open(name, &error);
  if (!usbDevice) {
    std::fprintf(stderr, "zokeyd: cannot open %s (error %d)\n", name.c_str(), error);
    return;
  }
  wdm::DEVICE_OBJECT* physicalDevice = nullptr;
  NTSTATUS status = wdm::CreateUsbPhysicalDevice(std::move(usbDevice), &physicalDevice);
  if (!NT_SUCCESS(status)) {
    std::fprintf(stderr, "zokeyd: no device object for %s (0x%08X)\n", name.c_str(),
                 static_cast<unsigned>(status));
    return;
  }
  status = m_driver->DriverExtension->AddDevice(m_driver, physicalDevice);
  if (!NT_SUCCESS(status)) {
    std::fprintf(stderr, "zokeyd: AddDevice failed for %s (0x%08X)\n", name.c_str(),
                 static_cast<unsigned>(status));
    wdm::DeleteUsbPhysicalDevice(physicalDevice);
    return;
  }
  m_stacks.emplace(name, physicalDevice);
  status = wdm::IoSendPnp(physicalDevice, wdm::IRP_MN_START_DEVICE);
  // A stack whose start failed stays until the keyboard goes, as the driver's state expects.
  std::fprintf(stderr, "zokeyd: %s %s (0x%08X)\n", name.c_str(),
               NT_SUCCESS(status) ? "started" : "failed to start", static_cast<unsigned>(status));
}

void CKeyboardStacks::Removed(const usb::UsbDeviceInfo& device) {
  std::lock_guard guard(m_lock);
  auto it = m_stacks.find(device.usbInterfaceName);
  if (it == m_stacks.end()) return;
  RemoveStack(it->first, it->second);
  m_stacks.erase(it);
}

void CKeyboardStacks::RemoveAll() {
  std::lock_guard guard(m_lock);
  for (const auto& [name, physicalDevice] : m_stacks) RemoveStack(name, physicalDevice);
  m_stacks.clear();
}

size_t CKeyboardStacks::Count() {
  std::lock_guard guard(m_lock);
  return m_stacks.size();
}

void CKeyboardStacks::RemoveStack(const std::string& name, wdm::DEVICE_OBJECT* physicalDevice) {
  const NTSTATUS status = wdm::IoSendPnp(physicalDevice, wdm::IRP_MN_REMOVE_DEVICE);
  wdm::DeleteUsbPhysicalDevice(physicalDevice);
  std::fprintf(stderr, "zokeyd: %s removed (0x%08X)\n", name.c_str(), static_cast<unsigned>(status));
}

}  // namespace j6::host
