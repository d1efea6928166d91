// The keyboards on the bus: which are present, open one, and follow arrivals and removals. Real keyboards
// (through libusb) and emulated ones (sockets $RUNTIME/usb/04d9-a059-<serial>) are merged behind this one
// interface, so the driver host, the presence test and the device notifications treat them alike.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb/usb_device.h"

namespace j6::usb {

// The identity that callers look for in interface names, compared without regard to case.
inline constexpr std::string_view kKeyboardIdentity = "VID_04D9&PID_A059";
// The device interface class under which USB devices are announced.
inline constexpr std::string_view kUsbDeviceInterfaceClass = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// "\\?\USB#VID_04D9&PID_A059#<serial>#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
std::string UsbInterfaceName(std::string_view serial);
// "\\?\HID#VID_04D9&PID_A059#<serial>"
std::string HidInterfaceName(std::string_view serial);
// True when name contains kKeyboardIdentity, ignoring case.
bool HasKeyboardIdentity(std::string_view name);
// Serials are 1..64 characters of [A-Za-z0-9._-]: they become part of file and interface names.
bool IsValidSerial(std::string_view serial);

// A real keyboard's names carry its bus location after its serial ("<serial>&1-2"), so two keyboards
// that share a serial are told apart; an emulated keyboard's carry its serial alone.
struct UsbDeviceInfo {
  std::string serial;
  std::string usbInterfaceName;
  std::string hidInterfaceName;
  bool emulated = false;
  bool operator==(const UsbDeviceInfo&) const = default;
};

UsbDeviceInfo MakeDeviceInfo(std::string_view serial, bool emulated);
// True when interfaceName is the USB or the HID interface name of info, ignoring case.
bool NamesDevice(const UsbDeviceInfo& info, std::string_view interfaceName);

enum class UsbChange { Arrival, Removal };
using UsbChangeCallback = std::function<void(UsbChange, const UsbDeviceInfo&)>;

// Watching lasts as long as this object; destroying it waits for a callback that is running, so it must
// not be destroyed from inside its own callback.
class IUsbWatch {
 public:
  virtual ~IUsbWatch() = default;
};

class IUsbBus {
 public:
  virtual ~IUsbBus() = default;

  // The keyboards present now.
  virtual std::vector<UsbDeviceInfo> ListDevices() = 0;

  // Opens a present keyboard by its USB or HID interface name (either, ignoring case). Null when it is
  // not present or cannot be opened; *error then holds a kUsbError... code (kUsbErrorNoDevice when absent).
  // Closing is destroying the device; its transfers fail with kUsbErrorNoDevice once it is unplugged.
  virtual std::unique_ptr<IUsbDevice> Open(std::string_view interfaceName, int* error = nullptr) = 0;

  // Reports each arrival and removal from a thread of the watch's own, one at a time and in order. With
  // reportPresent the keyboards present at the start are reported first, as arrivals, with no gap in
  // which a change could be missed. Null when watching is not possible (*error says why).
  virtual std::unique_ptr<IUsbWatch> Watch(UsbChangeCallback callback, bool reportPresent,
                                           std::string* error = nullptr) = 0;
};

// True when a present HID interface carries the keyboard's identity: the presence test both programs make
// at start, asked of the bus rather than of the driver so it holds while the driver host is not running.
bool IsKeyboardPresent(IUsbBus& bus);

// Whether a keyboard is attached, and whether this user may open it: a keyboard whose device node the
// user may not open (no udev rule, a login over ssh, a seat that is not active) is there but of no use.
enum class KeyboardAccess { kAbsent, kAccessible, kDenied };
// Tries to open each attached keyboard; kDenied only when one is attached and none opens for lack of
// permission.
KeyboardAccess CheckKeyboardAccess(IUsbBus& bus);
// The cause and the fix, for logs and the command line.
inline constexpr char kKeyboardDeniedAdvice[] =
    "the keyboard is attached, but this user may not open it: install the udev rule "
    "70-j6-keyboard.rules (in /lib/udev/rules.d or /etc/udev/rules.d, then run "
    "'sudo udevadm control --reload && sudo udevadm trigger'), and use the keyboard from the active "
    "seat of a local login, not over ssh";

struct UsbBusOptions {
  bool realDevices = true;      // keyboards attached through libusb
  bool emulatedDevices = true;  // keyboard emulators in $RUNTIME/usb
};

// The bus of this machine. Tests that start an emulator pass realDevices = false, so an attached
// keyboard never takes part in a test.
std::unique_ptr<IUsbBus> CreateUsbBus(UsbBusOptions options = {});

}  // namespace j6::usb
