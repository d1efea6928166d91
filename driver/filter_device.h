// The filter device zokey puts into each keyboard's stack: its extension, the count of requests in
// progress that makes removal safe, and the PnP and power handling.
#pragma once

#include <cstdint>
#include <type_traits>

#include "driver/wdm/wdm.h"

namespace j6::zokey {

inline constexpr uint32_t kFilterExtensionSize = 128;
inline constexpr uint32_t kControlExtensionSize = 32;
// Pool tag of the URB that reads the device descriptor after a start.
inline constexpr uint32_t kDescriptorPoolTag = wdm::PoolTag("Desc");

struct FilterDeviceExtension {
  uint8_t started;  // cleared at add, stop and remove; never set
  uint8_t removed;  // from the remove request on, new requests are refused
  wdm::DEVICE_OBJECT* self;
  wdm::DEVICE_OBJECT* physicalDevice;
  wdm::DEVICE_OBJECT* lowerDevice;
  wdm::KEVENT startEvent;   // notification: the lower drivers completed the start request
  wdm::KEVENT removeEvent;  // synchronization: outstandingIo dropped to 0
  int32_t outstandingIo;    // 1 for the device itself, plus one per request in progress
  uint8_t deviceDescriptor[wdm::kUsbDeviceDescriptorLength];
};
static_assert(sizeof(FilterDeviceExtension) <= kFilterExtensionSize);
static_assert(std::is_trivial_v<FilterDeviceExtension>);

inline FilterDeviceExtension* FilterExtension(wdm::DEVICE_OBJECT* device) {
  return static_cast<FilterDeviceExtension*>(device->DeviceExtension);
}

void AcquireIo(FilterDeviceExtension* extension);
// Signals removeEvent when the count reaches 0.
void ReleaseIo(FilterDeviceExtension* extension);

// On the control device: create and close succeed. On a filter device: passed down unless removed.
NTSTATUS DispatchCreateClose(wdm::DEVICE_OBJECT* DeviceObject, wdm::IRP* Irp);
// Every other major function: not supported on the control device, passed down on a filter device.
NTSTATUS DispatchPassThrough(wdm::DEVICE_OBJECT* DeviceObject, wdm::IRP* Irp);
NTSTATUS DispatchPnp(wdm::DEVICE_OBJECT* DeviceObject, wdm::IRP* Irp);
NTSTATUS DispatchPower(wdm::DEVICE_OBJECT* DeviceObject, wdm::IRP* Irp);

// Completes the request with status and no bytes; returns status.
NTSTATUS CompleteRequest(wdm::IRP* Irp, NTSTATUS status, uintptr_t information = 0);

}  // namespace j6::zokey
