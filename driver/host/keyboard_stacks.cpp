#include "driver/host/keyboard_stacks.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "driver/wdm/io_requests.h"
#include "driver/wdm/irp.h"
#include "driver/wdm/usb_physical_device.h"
#include "platform/log/log.h"

namespace j6::host {

namespace {

void Signal(int eventFd) {
  const uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

CKeyboardStacks::CKeyboardStacks(wdm::DRIVER_OBJECT* driver, usb::IUsbBus& bus)
    : m_driver(driver),
      m_bus(bus),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_retryThread([this] { RunRetries(); }) {}

CKeyboardStacks::~CKeyboardStacks() {
  RemoveAll();
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
  }
  Signal(m_wake.Get());
  m_retryThread.join();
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
  if (m_stopping || m_stacks.count(device.usbInterfaceName) != 0) return;
  m_retries.erase(device.usbInterfaceName);
  if (!BuildStack(device)) ScheduleRetry(device, kFirstStartRetry);
}

bool CKeyboardStacks::BuildStack(const usb::UsbDeviceInfo& device) {
  const std::string& name = device.usbInterfaceName;
  int error = 0;
  std::shared_ptr<usb::IUsbDevice> usbDevice = m_bus.Open(name, &error);
  if (!usbDevice) {
    if (error != usb::kUsbErrorAccess) {
      log::Error("cannot open %s (error %d)", name.c_str(), error);
    } else if (m_denied.insert(name).second) {
      // Once: the tries that follow meet the same wall until the rule or the seat changes.
      log::Error("cannot open %s: permission denied; %s. It is tried again when its device node changes",
                 name.c_str(), usb::kKeyboardDeniedAdvice);
    }
    return false;
  }
  if (m_denied.erase(name) > 0) log::Info("%s may be opened now", name.c_str());
  wdm::DEVICE_OBJECT* physicalDevice = nullptr;
  NTSTATUS status = wdm::CreateUsbPhysicalDevice(std::move(usbDevice), &physicalDevice);
  if (!NT_SUCCESS(status)) {
    log::Error("no device object for %s (0x%08X)", name.c_str(), static_cast<unsigned>(status));
    return false;
  }
  status = m_driver->DriverExtension->AddDevice(m_driver, physicalDevice);
  if (!NT_SUCCESS(status)) {
    log::Error("AddDevice failed for %s (0x%08X)", name.c_str(), static_cast<unsigned>(status));
    wdm::DeleteUsbPhysicalDevice(physicalDevice);
    return false;
  }
  status = wdm::IoSendPnp(physicalDevice, wdm::IRP_MN_START_DEVICE);
  if (NT_SUCCESS(status)) {
    log::Info("%s started (0x%08X)", name.c_str(), static_cast<unsigned>(status));
  } else {
    log::Error("%s failed to start (0x%08X)", name.c_str(), static_cast<unsigned>(status));
  }
  if (!NT_SUCCESS(status)) {
    // A stack that did not start is taken down, so the driver forgets it, and built anew later.
    RemoveStack(name, physicalDevice);
    return false;
  }
  m_stacks.emplace(name, physicalDevice);
  return true;
}

void CKeyboardStacks::ScheduleRetry(const usb::UsbDeviceInfo& device, std::chrono::seconds wait) {
  if (m_denied.count(device.usbInterfaceName) == 0) {
    log::Info("trying %s again in %lld s", device.usbInterfaceName.c_str(),
              static_cast<long long>(wait.count()));
  }
  m_retries.insert_or_assign(device.usbInterfaceName, Retry{device, wait, Deadline::After(wait)});
  Signal(m_wake.Get());
}

void CKeyboardStacks::RunRetries() {
  std::unique_lock lock(m_lock);
  while (!m_stopping) {
    Deadline next = Deadline::Never();
    for (const auto& [name, retry] : m_retries) next = next.Earlier(retry.due);
    lock.unlock();
    pollfd wake{m_wake.Get(), POLLIN, 0};
    ProcessClock().Poll({&wake, 1}, next);
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = ::read(m_wake.Get(), &count, sizeof count);
    lock.lock();
    for (auto it = m_retries.begin(); it != m_retries.end() && !m_stopping;) {
      if (!it->second.due.Passed()) {
        ++it;
        continue;
      }
      const Retry retry = it->second;
      it = m_retries.erase(it);
      if (m_stacks.count(retry.device.usbInterfaceName) == 0 && !BuildStack(retry.device)) {
        ScheduleRetry(retry.device, std::min<std::chrono::seconds>(2 * retry.wait, kLongestStartRetry));
        it = m_retries.begin();  // the map changed
      }
    }
  }
}

void CKeyboardStacks::RetryNow() {
  std::lock_guard guard(m_lock);
  if (m_retries.empty()) return;
  log::Info("a keyboard's device node changed: trying again now");
  for (auto& [name, retry] : m_retries) retry.due = Deadline::Now();
  Signal(m_wake.Get());
}

void CKeyboardStacks::Removed(const usb::UsbDeviceInfo& device) {
  std::lock_guard guard(m_lock);
  m_retries.erase(device.usbInterfaceName);
  m_denied.erase(device.usbInterfaceName);
  auto it = m_stacks.find(device.usbInterfaceName);
  if (it == m_stacks.end()) return;
  RemoveStack(it->first, it->second);
  m_stacks.erase(it);
}

void CKeyboardStacks::RemoveAll() {
  std::lock_guard guard(m_lock);
  m_retries.clear();
  for (const auto& [name, physicalDevice] : m_stacks) RemoveStack(name, physicalDevice);
  m_stacks.clear();
}

size_t CKeyboardStacks::Count() {
  std::lock_guard guard(m_lock);
  return m_stacks.size();
}

size_t CKeyboardStacks::RetriesPending() {
  std::lock_guard guard(m_lock);
  return m_retries.size();
}

void CKeyboardStacks::RemoveStack(const std::string& name, wdm::DEVICE_OBJECT* physicalDevice) {
  const NTSTATUS status = wdm::IoSendPnp(physicalDevice, wdm::IRP_MN_REMOVE_DEVICE);
  wdm::DeleteUsbPhysicalDevice(physicalDevice);
  log::Info("%s removed (0x%08X)", name.c_str(), static_cast<unsigned>(status));
}

}  // namespace j6::host
