// udev's "change" events for the keyboards' USB device nodes: what follows when a udev rule is installed
// and triggered, or the node's permissions change otherwise. A keyboard that could not be opened for lack
// of permission is worth trying again then, rather than only on a timer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/usb/usb_bus.h"

namespace j6::usb {

// Calls changed from a thread of the watch's own for each change event of a keyboard's node, as long as
// the returned watch lives (destroying it waits for a call in progress). Null when udev cannot be
// watched (*error says why).
std::unique_ptr<IUsbWatch> WatchKeyboardNodeChanges(std::function<void()> changed, std::string* error);

}  // namespace j6::usb
