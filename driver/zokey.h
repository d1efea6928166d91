// zokey, the bridge driver: a filter in each keyboard's USB device stack and one control device through
// which user mode turns control requests into vendor control transfers to the keyboard. The host loads
// it with IoCreateDriver(.., DriverEntry, ..) and plays the PnP manager for its stacks.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "driver/wdm/wdm.h"
#include "platform/devio/zokey_device_path.h"

namespace j6::zokey {

inline constexpr std::string_view kControlDeviceName = "\\Device\\zokey";
inline constexpr std::string_view kControlLinkName = "\\DosDevices\\zokey";
// User mode finds the control device under the link's name.
static_assert(kControlLinkName.substr(std::string_view("\\DosDevices\\").size()) ==
              kZokeyUserPathNarrow.substr(std::string_view("\\\\.\\").size()));

NTSTATUS DriverEntry(wdm::DRIVER_OBJECT* DriverObject, std::string_view RegistryPath);
NTSTATUS AddDevice(wdm::DRIVER_OBJECT* DriverObject, wdm::DEVICE_OBJECT* PhysicalDeviceObject);
void DriverUnload(wdm::DRIVER_OBJECT* DriverObject);

// What one loaded instance of the driver keeps across its devices, in storage its driver object owns, so
// instances never share it. targetDevice and deviceReady are written by the PnP dispatch and read by the
// control path, always under targetLock.
struct DriverContext {
  wdm::DEVICE_OBJECT* controlDevice;
  wdm::DEVICE_OBJECT* targetDevice;  // the filter device added last
  int32_t deviceReady;               // 1 after a start request, 0 after a remove request
  wdm::KSPIN_LOCK targetLock;
};
// The storage is freed without running destructors.
static_assert(std::is_trivially_destructible_v<DriverContext>);

// The context DriverEntry set up for the driver, or for the driver a device of it belongs to.
DriverContext* Context(wdm::DRIVER_OBJECT* driver);
inline DriverContext* Context(wdm::DEVICE_OBJECT* device) {
  return Context(device->DriverObject);
}

wdm::DEVICE_OBJECT* TargetDevice(wdm::DRIVER_OBJECT* driver);
int32_t DeviceReady(wdm::DRIVER_OBJECT* driver);

}  // namespace j6::zokey
