// Stand-ins for unit tests of the code above the bus: a device whose transfers all fail, and a bus that
// holds whatever devices a test plugs in and reports the changes to its watchers at once, on the test's
// thread. Nothing here reaches hardware or sockets.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/usb_bus.h"

namespace j6::usb {

// A device that is not there: every transfer fails with kUsbErrorNoDevice.
class NullUsbDevice final : public IUsbDevice {
 public:
  explicit NullUsbDevice(std::string interfaceName = UsbInterfaceName("NULL"))
      : m_name(std::move(interfaceName)) {}
  int ControlTransfer(const ControlSetup&, uint8_t*, Deadline) override { return kUsbErrorNoDevice; }
  std::string InterfaceName() const override { return m_name; }

 private:
  std::string m_name;
};

// Starts empty; Open of an absent device fails, and a plugged device opens through the factory the test
// gave (a NullUsbDevice when it gave none).
class FakeUsbBus final : public IUsbBus {
 public:
  using DeviceFactory = std::function<std::unique_ptr<IUsbDevice>()>;

  void Plug(const UsbDeviceInfo& info, DeviceFactory factory = nullptr);
  void Unplug(std::string_view serial);

  std::vector<UsbDeviceInfo> ListDevices() override;
  std::unique_ptr<IUsbDevice> Open(std::string_view interfaceName, int* error = nullptr) override;
  std::unique_ptr<IUsbWatch> Watch(UsbChangeCallback callback, bool reportPresent,
                                   std::string* error = nullptr) override;

 private:
  struct Entry {
    UsbDeviceInfo info;
    DeviceFactory factory;
  };
  class FakeWatch;
  void Notify(UsbChange change, const UsbDeviceInfo& info);

  // Shared with the watches, which may outlive the bus.
  struct Watchers {
    std::mutex mutex;
    std::map<int, UsbChangeCallback> callbacks;
    int nextId = 1;
  };

  std::mutex m_mutex;
  std::vector<Entry> m_devices;
  std::shared_ptr<Watchers> m_watchers = std::make_shared<Watchers>();
};

}  // namespace j6::usb
