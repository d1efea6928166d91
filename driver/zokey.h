// zokey, the bridge driver: a filter in each keyboard's USB device stack and one control device through
// which user mode turns control requests into vendor control transfers to the keyboard. The host loads
// it with IoCreateDriver(.., DriverEntry, ..) and plays the PnP manager for its stacks.
#pragma once

#include <cstdint>
#include <string_view>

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

// Driver-wide state. targetDevice and deviceReady are written by the PnP dispatch and read by the
// control path, always under targetLock.
extern wdm::DEVICE_OBJECT* controlDevice;
extern wdm::DEVICE_OBJECT* targetDevice;  // the filter device added last
extern int32_t deviceReady;               // 1 after a start request, 0 after a remove request
extern wdm::KSPIN_LOCK targetLock;

wdm::DEVICE_OBJECT* TargetDevice();
int32_t DeviceReady();

}  // namespace j6::zokey
