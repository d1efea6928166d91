// The two halves of the bus, merged by CreateUsbBus: keyboards through libusb and emulated keyboards
// through their sockets. Internal to platform/usb.
#pragma once

#include <memory>
#include <string_view>

#include "platform/usb/usb_bus.h"

namespace j6::usb {

std::unique_ptr<IUsbBus> CreateSocketUsbBus();
// withHotplug false makes its watches list the keyboards once a second, as they do with a libusb that has
// no hot-plug (for tests of that way).
std::unique_ptr<IUsbBus> CreateLibusbBus(bool withHotplug = true);

}  // namespace j6::usb
