// The control device's side of zokey: each control code becomes one vendor control transfer to the
// keyboard below the target filter device.
#pragma once

#include <cstdint>

#include "driver/wdm/wdm.h"

namespace j6::zokey {

enum class TransferDirection { kHostToDevice, kDeviceToHost };

// Sent through the lower device of the target filter device; waits up to 3 seconds for the keyboard.
NTSTATUS SubmitVendorRequest(wdm::DEVICE_OBJECT* target, uint8_t request, uint16_t value, uint16_t index,
                             void* data, uint32_t length, TransferDirection direction);

// IRP_MJ_DEVICE_CONTROL: the control codes on the control device, pass-through on a filter device.
NTSTATUS DispatchDeviceControl(wdm::DEVICE_OBJECT* DeviceObject, wdm::IRP* Irp);

// Pool tag of the URBs of vendor requests.
inline constexpr uint32_t kUrbPoolTag = wdm::PoolTag("Valu");

}  // namespace j6::zokey
