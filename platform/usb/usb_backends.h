// The two halves of the bus, merged by CreateUsbBus: keyboards through libusb and emulated keyboards
// through their sockets. Internal to platform/usb.
#pragma once

#include <memory>
#include <string_view>

#include "platform/usb/usb_bus.h"

namespace j6::usb {

std::unique_ptr<IUsbBus> CreateSocketUsbBus();
std::unique_ptr<IUsbBus> CreateLibusbBus();

}  // namespace j6::usb
