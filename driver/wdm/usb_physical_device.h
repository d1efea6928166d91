// The bottom of a keyboard's device stack, standing in for the physical device object that the USB bus
// driver creates. It executes the URBs sent to it on a platform/usb device, so a request really pends, and
// a cancel really completes a request the device has not answered. A request that its builder waits for
// (built with an event, as a synchronous request is) is carried out during that wait on the builder's
// thread, bounded by the wait's deadline: a request whose caller stops waiting first stays pending for its
// cancel or the bus's own limit. Other requests go to a worker thread of the device.
#pragma once

#include <chrono>
#include <memory>

#include "driver/wdm/device_object.h"
#include "platform/usb/usb_device.h"

namespace j6::wdm {

// The longest a single control transfer may take on the bus. It is above any wait of a driver on top, so
// a driver's own time-out and cancel are what end a transfer the device never answers.
inline constexpr std::chrono::milliseconds kUsbControlTimeout{5000};

NTSTATUS CreateUsbPhysicalDevice(std::shared_ptr<usb::IUsbDevice> device, DEVICE_OBJECT** physicalDevice);
// Once the stack above has been removed. A transfer still running on the device is ended (cancelled) and
// its result dropped.
void DeleteUsbPhysicalDevice(DEVICE_OBJECT* physicalDevice);

}  // namespace j6::wdm
