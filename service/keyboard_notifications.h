// Device-interface notifications for the task window: the bus's arrivals and removals of keyboards,
// turned into the device-change events and broadcast headers the task window's handler reads, and
// delivered on the window's thread through its event loop.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/usb/usb_bus.h"

namespace j6 {

inline constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// The header of a device-interface broadcast.
struct DeviceInterfaceBroadcast {
  uint32_t deviceType = DBT_DEVTYP_DEVICEINTERFACE;
  std::string classGuid;  // the interface class the name belongs to
  std::string name;       // the interface's device path
};

using DeviceChangeHandler = std::function<void(uint32_t event, const DeviceInterfaceBroadcast& header)>;

// Lasts from registration to destruction; after destruction no handler call runs or is still queued.
class CKeyboardNotifications {
 public:
  // Registers on the calling thread, which must run a Qt event loop. Keyboards present now are reported
  // as arrivals first. Nothing, with the reason in *error, when the bus cannot be watched.
  static std::unique_ptr<CKeyboardNotifications> Register(usb::IUsbBus& bus, DeviceChangeHandler handler,
                                                          std::string* error = nullptr);
  ~CKeyboardNotifications();

  // How many keyboard removals the bus has reported so far, counted when they happen rather than when
  // the window's thread gets to them: a run of requests can tell that the keyboard went meanwhile.
  uint64_t RemovalsSeen() const { return m_removals->load(); }

  CKeyboardNotifications(const CKeyboardNotifications&) = delete;
  CKeyboardNotifications& operator=(const CKeyboardNotifications&) = delete;

 private:
  CKeyboardNotifications() = default;

  // Declared before the watch, so the watch (and its thread) ends first and the receiver, dropping
  // whatever is still queued for it, last.
  QObject m_receiver;
  std::shared_ptr<std::atomic<uint64_t>> m_removals = std::make_shared<std::atomic<uint64_t>>(0);
  std::unique_ptr<usb::IUsbWatch> m_watch;
};

}  // namespace j6
