#include "service/hid_device.h"

#include <cstdio>

namespace j6 {

bool CHidDevice::IsKeyboardPresent(usb::IUsbBus& bus) {
  if (!usb::IsKeyboardPresent(bus)) return false;
  std::fputs("Success:Found J7 device\n", stderr);
  return true;
}

}  // namespace j6
