#include "service/hid_device.h"

#include <cstdio>

namespace j6 {

bool CHidDevice::IsKeyboardPresent(usb::IUsbBus& bus) {
  for (const usb::UsbDeviceInfo& device : bus.ListDevices()) {
    if (usb::HasKeyboardIdentity(device.hidInterfaceName)) {
      std::fputs("Success:Found J7 device\n", stderr);
      return true;
    }
  }
  return false;
}

}  // namespace j6
