// Keyboards attached to the machine, through libusb: found by VID/PID, named by the serial that sysfs
// shows (or their bus location when they have none), followed by libusb hot-plug, and reached by
// vendor control transfers on the default pipe.
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/log/log.h"
#include "platform/usb/usb_backends.h"

namespace j6::usb {

namespace {

// A libusb context shared by the bus and the devices opened from it, so it outlives all of them.
class Context {
 public:
  static std::shared_ptr<Context> Create() {
    libusb_context* ctx = nullptr;
    const int rc = libusb_init(&ctx);
    if (rc != LIBUSB_SUCCESS) {
      // The bus and each watch try on their own; once is enough to know.
      static std::once_flag logged;
      std::call_once(logged, [rc] {
        log::Warning("USB cannot be used (%s): attached keyboards are not seen", libusb_error_name(rc));
      });
      return nullptr;
    }
    return std::shared_ptr<Context>(new Context(ctx));
  }
  ~Context() { libusb_exit(m_ctx); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  libusb_context* Get() const { return m_ctx; }

 private:
  explicit Context(libusb_context* ctx) : m_ctx(ctx) {}
  libusb_context* m_ctx;
};

bool IsKeyboard(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  return libusb_get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS &&
         descriptor.idVendor == kVendorId && descriptor.idProduct == kProductId;
}

// "<bus>-<port>.<port>...", the name sysfs gives the device.
std::string Location(libusb_device* device) {
  uint8_t ports[8];
  const int count = libusb_get_port_numbers(device, ports, sizeof ports);
  if (count <= 0) return {};
  std::string location = std::to_string(libusb_get_bus_number(device)) + "-";
  for (int i = 0; i < count; ++i) {
    if (i > 0) location += '.';
    location += std::to_string(ports[i]);
  }
  return location;
}

// The serial as sysfs reads it from the device, without opening the device (which may not be allowed), or
// empty when it has no usable one.
std::string SerialOf(const std::string& location) {
  std::ifstream in("/sys/bus/usb/devices/" + location + "/serial");
  std::string serial;
  if (in && std::getline(in, serial) && IsValidSerial(serial)) return serial;
  return {};
}

// A keyboard is named by its serial and where it is plugged in, so two keyboards that carry one serial
// (a maker may give every unit the same) still get names of their own; one without a usable serial is
// named by its bus location alone.
UsbDeviceInfo InfoOf(libusb_device* device) {
  const std::string location = Location(device);
  const std::string serial = SerialOf(location);
  if (serial.empty()) return MakeDeviceInfo(location, false);
  UsbDeviceInfo info = MakeDeviceInfo(serial + "&" + location, false);
  info.serial = serial;
  return info;
}

int MapTransferStatus(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_TIMED_OUT:
      return kUsbErrorTimeout;
    case LIBUSB_TRANSFER_STALL:
      return kUsbErrorPipe;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return kUsbErrorNoDevice;
    case LIBUSB_TRANSFER_CANCELLED:
      return kUsbErrorInterrupted;
    default:
      return kUsbErrorIo;
  }
}

class LibusbDevice final : public IUsbDevice {
 public:
  LibusbDevice(std::shared_ptr<Context> context, libusb_device_handle* handle, std::string interfaceName)
      : m_context(std::move(context)), m_handle(handle), m_interfaceName(std::move(interfaceName)) {}
  ~LibusbDevice() override { libusb_close(m_handle); }
  LibusbDevice(const LibusbDevice&) = delete;
  LibusbDevice& operator=(const LibusbDevice&) = delete;

  std::string InterfaceName() const override { return m_interfaceName; }

  void CancelTransfer() override {
    std::lock_guard lock(m_cancelMutex);
    if (m_current != nullptr) {
      libusb_cancel_transfer(m_current);
    } else if (m_active) {
      m_cancelRequested = true;  // the transfer is not submitted yet: it ends before it starts
    }
  }

  int ControlTransfer(const ControlSetup& setup, uint8_t* data, Deadline deadline) override {
    if (setup.length > 0 && data == nullptr) return kUsbErrorInvalidParam;
    // libusb counts in milliseconds, 0 meaning no limit; a deadline that has passed allows no transfer.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.Left());
    if (left.count() <= 0) return kUsbErrorTimeout;
    const unsigned timeout =
        deadline.IsNever() ? 0 : static_cast<unsigned>(std::min<int64_t>(left.count(), UINT32_MAX));
    std::lock_guard transferLock(m_transferMutex);
    {
      std::lock_guard lock(m_cancelMutex);
      m_active = true;
      m_cancelRequested = false;
    }
    // Asynchronous underneath, so that CancelTransfer can end the wait.
    std::vector<uint8_t> buffer(LIBUSB_CONTROL_SETUP_SIZE + setup.length);
    libusb_fill_control_setup(buffer.data(), setup.requestType, setup.request, setup.value, setup.index,
                              setup.length);
    const bool in = (setup.requestType & kDirIn) != 0;
    if (!in && setup.length > 0) std::memcpy(buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, data, setup.length);

    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) {
      std::lock_guard lock(m_cancelMutex);
      m_active = false;
      return kUsbErrorOther;
    }
    int completed = 0;
    libusb_fill_control_transfer(
        transfer, m_handle, buffer.data(), [](libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; },
        &completed, timeout);
    {
      // Submitted and recorded in one step, so a cancel comes either before (and the transfer never
      // starts) or after (and finds it).
      std::lock_guard lock(m_cancelMutex);
      const int submitted = m_cancelRequested ? LIBUSB_ERROR_INTERRUPTED : libusb_submit_transfer(transfer);
      if (submitted != LIBUSB_SUCCESS) {
        m_active = false;
        libusb_free_transfer(transfer);
        return submitted;
      }
      m_current = transfer;
    }
    while (completed == 0) {
      if (libusb_handle_events_completed(m_context->Get(), &completed) < 0 && completed == 0) {
        libusb_cancel_transfer(transfer);
      }
    }
    {
      std::lock_guard lock(m_cancelMutex);
      m_current = nullptr;
      m_active = false;
    }
    int rc = MapTransferStatus(transfer->status);
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
      rc = transfer->actual_length;
      if (in && rc > 0) std::memcpy(data, buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, static_cast<size_t>(rc));
    }
    libusb_free_transfer(transfer);
    return rc;
  }

 private:
  std::shared_ptr<Context> m_context;
  libusb_device_handle* m_handle;
  std::string m_interfaceName;
  std::mutex m_transferMutex;
  std::mutex m_cancelMutex;
  libusb_transfer* m_current = nullptr;  // with m_cancelMutex
  bool m_active = false;                 // a transfer call is under way, with m_cancelMutex
  bool m_cancelRequested = false;        // cancelled before it was submitted, with m_cancelMutex
};

// Hot-plug on a context of the watch's own, handled by its own thread. Without hot-plug support in
// libusb the thread compares the device list once a second instead.
class LibusbWatch final : public IUsbWatch {
 public:
  LibusbWatch(UsbChangeCallback callback, bool reportPresent, bool withHotplug)
      : m_callback(std::move(callback)), m_reportPresent(reportPresent), m_withHotplug(withHotplug) {}

  void Start() {
    m_context = Context::Create();
    if (!m_context) return;  // no USB on this machine: nothing will ever arrive
    if (m_withHotplug && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0) {
      // Present devices are enumerated inside the registration, on this thread; they are only collected
      // here and reported from the watch's thread.
      m_enumerating = true;
      const int rc = libusb_hotplug_register_callback(
          m_context->Get(),
          static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                            LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
          LIBUSB_HOTPLUG_ENUMERATE, kVendorId, kProductId, LIBUSB_HOTPLUG_MATCH_ANY, &LibusbWatch::OnHotplug,
          this, &m_handle);
      m_enumerating = false;
      m_hotplug = rc == LIBUSB_SUCCESS;
      if (!m_hotplug) {
        log::Info("USB hot-plug is not available (%s); the keyboards are listed once a second instead",
                  libusb_error_name(rc));
      }
    }
    if (!m_hotplug) m_present = ListNow();
    m_thread = std::thread([this] { Run(); });
  }

  ~LibusbWatch() override {
    m_stop = true;
    if (m_thread.joinable()) {
      if (m_hotplug) libusb_hotplug_deregister_callback(m_context->Get(), m_handle);
      libusb_interrupt_event_handler(m_context->Get());
      m_thread.join();
    }
  }

 private:
  static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                   void* self) {
    static_cast<LibusbWatch*>(self)->Changed(device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0;
  }

  void Changed(libusb_device* device, bool arrived) {
    if (arrived) {
      UsbDeviceInfo info = InfoOf(device);
      m_bySession[device] = info;
      if (m_enumerating) {
        if (m_reportPresent) m_initial.push_back(info);
      } else {
        m_callback(UsbChange::Arrival, info);
      }
      return;
    }
    auto it = m_bySession.find(device);
    if (it == m_bySession.end()) return;
    const UsbDeviceInfo info = it->second;
    m_bySession.erase(it);
    m_callback(UsbChange::Removal, info);
  }

  std::map<std::string, UsbDeviceInfo> ListNow() {
    std::map<std::string, UsbDeviceInfo> present;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context->Get(), &list);
    for (ssize_t i = 0; i < count; ++i) {
      if (!IsKeyboard(list[i])) continue;
      UsbDeviceInfo info = InfoOf(list[i]);
      present[info.usbInterfaceName] = info;
    }
    if (count >= 0) libusb_free_device_list(list, 1);
    return present;
  }

  void Run() {
    if (m_hotplug) {
      for (const auto& info : m_initial) m_callback(UsbChange::Arrival, info);
      m_initial.clear();
      bool failureLogged = false;
      while (!m_stop) {
        const int rc = libusb_handle_events(m_context->Get());
        if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED && !failureLogged) {
          log::Error("USB events cannot be handled (%s): arrivals and removals may be missed",
                     libusb_error_name(rc));
          failureLogged = true;
        }
      }
      return;
    }
    if (m_reportPresent) {
      for (const auto& [name, info] : m_present) m_callback(UsbChange::Arrival, info);
    }
    while (!m_stop) {
      for (int i = 0; i < 10 && !m_stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (m_stop) break;
      auto now = ListNow();
      for (const auto& [name, info] : m_present) {
        if (now.count(name) == 0) m_callback(UsbChange::Removal, info);
      }
      for (const auto& [name, info] : now) {
        if (m_present.count(name) == 0) m_callback(UsbChange::Arrival, info);
      }
      m_present = std::move(now);
    }
  }

  UsbChangeCallback m_callback;
  bool m_reportPresent;
  bool m_withHotplug;
  std::shared_ptr<Context> m_context;
  bool m_hotplug = false;
  bool m_enumerating = false;
  libusb_hotplug_callback_handle m_handle = 0;
  std::map<libusb_device*, UsbDeviceInfo> m_bySession;
  std::vector<UsbDeviceInfo> m_initial;
  std::map<std::string, UsbDeviceInfo> m_present;  // by USB interface name
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class LibusbBus final : public IUsbBus {
 public:
  explicit LibusbBus(bool withHotplug) : m_context(Context::Create()), m_withHotplug(withHotplug) {}

  std::vector<UsbDeviceInfo> ListDevices() override {
    std::vector<UsbDeviceInfo> devices;
    ForEachKeyboard([&](libusb_device*, const UsbDeviceInfo& info) {
      devices.push_back(info);
      return false;
    });
    return devices;
  }

  std::unique_ptr<IUsbDevice> Open(std::string_view interfaceName, int* error) override {
    std::unique_ptr<IUsbDevice> opened;
    int rc = kUsbErrorNoDevice;
    ForEachKeyboard([&](libusb_device* device, const UsbDeviceInfo& info) {
      if (!NamesDevice(info, interfaceName)) return false;
      libusb_device_handle* handle = nullptr;
      rc = libusb_open(device, &handle);
      if (rc == LIBUSB_SUCCESS) {
        opened = std::make_unique<LibusbDevice>(m_context, handle, info.usbInterfaceName);
      }
      return true;
    });
    if (error != nullptr) *error = rc;
    return opened;
  }

  std::unique_ptr<IUsbWatch> Watch(UsbChangeCallback callback, bool reportPresent, std::string*) override {
    auto watch = std::make_unique<LibusbWatch>(std::move(callback), reportPresent, m_withHotplug);
    watch->Start();
    return watch;
  }

 private:
  // Calls visit for each attached keyboard until it returns true.
  template <typename Visit>
  void ForEachKeyboard(Visit visit) {
    if (!m_context) return;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context->Get(), &list);
    for (ssize_t i = 0; i < count; ++i) {
      if (IsKeyboard(list[i]) && visit(list[i], InfoOf(list[i]))) break;
    }
    if (count >= 0) libusb_free_device_list(list, 1);
  }

  std::shared_ptr<Context> m_context;
  bool m_withHotplug;
};

}  // namespace

std::unique_ptr<IUsbBus> CreateLibusbBus(bool withHotplug) {
  return std::make_unique<LibusbBus>(withHotplug);
}

}  // namespace j6::usb
