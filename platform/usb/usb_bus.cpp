// The bus callers see: real and emulated keyboards side by side.
#include "platform/usb/usb_bus.h"

#include <mutex>

#include "platform/usb/usb_backends.h"

namespace j6::usb {

namespace {

// Holds one watch per half; their threads take turns through one lock, so the caller still gets one
// change at a time.
class MergedWatch final : public IUsbWatch {
 public:
  std::vector<std::unique_ptr<IUsbWatch>> parts;
};

class MergedUsbBus final : public IUsbBus {
 public:
  explicit MergedUsbBus(std::vector<std::unique_ptr<IUsbBus>> parts) : m_parts(std::move(parts)) {}

  std::vector<UsbDeviceInfo> ListDevices() override {
    std::vector<UsbDeviceInfo> devices;
    for (auto& part : m_parts) {
      auto more = part->ListDevices();
      devices.insert(devices.end(), more.begin(), more.end());
    }
    return devices;
  }

  std::unique_ptr<IUsbDevice> Open(std::string_view interfaceName, int* error) override {
    int rc = kUsbErrorNoDevice;
    for (auto& part : m_parts) {
      for (const auto& info : part->ListDevices()) {
        if (NamesDevice(info, interfaceName)) return part->Open(interfaceName, error);
      }
    }
    if (error != nullptr) *error = rc;
    return nullptr;
  }

  std::unique_ptr<IUsbWatch> Watch(UsbChangeCallback callback, bool reportPresent,
                                   std::string* error) override {
    auto serialised = [lock = std::make_shared<std::mutex>(), callback = std::move(callback)](
                          UsbChange change, const UsbDeviceInfo& info) {
      std::lock_guard guard(*lock);
      callback(change, info);
    };
    auto merged = std::make_unique<MergedWatch>();
    for (auto& part : m_parts) {
      auto watch = part->Watch(serialised, reportPresent, error);
      if (!watch) return nullptr;
      merged->parts.push_back(std::move(watch));
    }
    return merged;
  }

 private:
  std::vector<std::unique_ptr<IUsbBus>> m_parts;
};

}  // namespace

std::unique_ptr<IUsbBus> CreateUsbBus(UsbBusOptions options) {
  std::vector<std::unique_ptr<IUsbBus>> parts;
  if (options.realDevices) parts.push_back(CreateLibusbBus());
  if (options.emulatedDevices) parts.push_back(CreateSocketUsbBus());
  return std::make_unique<MergedUsbBus>(std::move(parts));
}

bool IsKeyboardPresent(IUsbBus& bus) {
  for (const UsbDeviceInfo& device : bus.ListDevices()) {
    if (HasKeyboardIdentity(device.hidInterfaceName)) return true;
  }
  return false;
}

KeyboardAccess CheckKeyboardAccess(IUsbBus& bus) {
  KeyboardAccess access = KeyboardAccess::kAbsent;
  for (const UsbDeviceInfo& device : bus.ListDevices()) {
    if (!HasKeyboardIdentity(device.hidInterfaceName)) continue;
    int error = kUsbSuccess;
    auto opened = bus.Open(device.usbInterfaceName, &error);
    if (opened) return KeyboardAccess::kAccessible;
    if (error == kUsbErrorNoDevice) continue;  // gone just now
    // Any other failure (a device busy elsewhere, say) is not a matter of permission.
    if (error != kUsbErrorAccess) return KeyboardAccess::kAccessible;
    access = KeyboardAccess::kDenied;
  }
  return access;
}

}  // namespace j6::usb
