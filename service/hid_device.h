// CHidDevice: whether the keyboard is plugged in at all, asked of the bus rather than of the driver, so
// the answer holds even while the driver host is not running.
#pragma once

#include "platform/usb/usb_bus.h"

namespace j6 {

class CHidDevice {
 public:
  // True when a present HID interface carries the keyboard's identity.
  static bool IsKeyboardPresent(usb::IUsbBus& bus);
};

}  // namespace j6
