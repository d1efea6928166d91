#include "tests/support/doubles/fake_usb_bus.h"

#include <algorithm>

namespace j6::usb {

class FakeUsbBus::FakeWatch final : public IUsbWatch {
 public:
  FakeWatch(std::weak_ptr<Watchers> watchers, int id) : m_watchers(std::move(watchers)), m_id(id) {}
  ~FakeWatch() override {
    if (auto watchers = m_watchers.lock()) {
      std::lock_guard lock(watchers->mutex);
      watchers->callbacks.erase(m_id);
    }
  }

 private:
  std::weak_ptr<Watchers> m_watchers;
  int m_id;
};

void FakeUsbBus::Plug(const UsbDeviceInfo& info, DeviceFactory factory) {
  {
    std::lock_guard lock(m_mutex);
    m_devices.push_back({info, std::move(factory)});
  }
  Notify(UsbChange::Arrival, info);
}

void FakeUsbBus::Unplug(std::string_view serial) {
  std::vector<UsbDeviceInfo> removed;
  {
    std::lock_guard lock(m_mutex);
    auto gone = std::stable_partition(m_devices.begin(), m_devices.end(),
                                      [&](const Entry& e) { return e.info.serial != serial; });
    for (auto it = gone; it != m_devices.end(); ++it) removed.push_back(it->info);
    m_devices.erase(gone, m_devices.end());
  }
  for (const auto& info : removed) Notify(UsbChange::Removal, info);
}

std::vector<UsbDeviceInfo> FakeUsbBus::ListDevices() {
  std::lock_guard lock(m_mutex);
  std::vector<UsbDeviceInfo> devices;
  for (const auto& entry : m_devices) devices.push_back(entry.info);
  return devices;
}

std::unique_ptr<IUsbDevice> FakeUsbBus::Open(std::string_view interfaceName, int* error) {
  DeviceFactory factory;
  UsbDeviceInfo info;
  bool found = false;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_devices) {
      if (NamesDevice(entry.info, interfaceName)) {
        factory = entry.factory;
        info = entry.info;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    if (error != nullptr) *error = kUsbErrorNoDevice;
    return nullptr;
  }
  auto device = factory ? factory() : std::make_unique<NullUsbDevice>(info.usbInterfaceName);
  if (error != nullptr) *error = device ? kUsbSuccess : kUsbErrorAccess;
  return device;
}

std::unique_ptr<IUsbWatch> FakeUsbBus::Watch(UsbChangeCallback callback, bool reportPresent, std::string*) {
  int id = 0;
  {
    std::lock_guard lock(m_watchers->mutex);
    id = m_watchers->nextId++;
    m_watchers->callbacks[id] = callback;
  }
  if (reportPresent) {
    for (const auto& info : ListDevices()) callback(UsbChange::Arrival, info);
  }
  return std::make_unique<FakeWatch>(m_watchers, id);
}

void FakeUsbBus::Notify(UsbChange change, const UsbDeviceInfo& info) {
  std::vector<UsbChangeCallback> callbacks;
  {
    std::lock_guard lock(m_watchers->mutex);
    for (const auto& [id, callback] : m_watchers->callbacks) callbacks.push_back(callback);
  }
  for (const auto& callback : callbacks) callback(change, info);
}

}  // namespace j6::usb
