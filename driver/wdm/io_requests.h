// Requests the kernel sends on its own account: what the I/O manager turns a user-mode CreateFile,
// ReadFile, DeviceIoControl or CloseHandle into, and what the PnP and power managers send down a device
// stack. Each call waits for its request to complete.
#pragma once

#include <cstdint>

#include "driver/wdm/device_object.h"

namespace j6::wdm {

NTSTATUS IoSendCreate(DEVICE_OBJECT* device);
// IRP_MJ_CLEANUP, then IRP_MJ_CLOSE; the result is the close's.
NTSTATUS IoSendClose(DEVICE_OBJECT* device);
NTSTATUS IoSendRead(DEVICE_OBJECT* device, void* buffer, uint32_t length, uint32_t* bytesRead);

// DeviceIoControl with a system buffer large enough for both directions: the input is copied in, the
// rest is zeroed, and after completion the bytes the driver reported (at most outputLength) are copied
// out unless the status is an error. input and output may overlap.
NTSTATUS IoSendDeviceControl(DEVICE_OBJECT* device, uint32_t ioControlCode, const void* input,
                             uint32_t inputLength, void* output, uint32_t outputLength,
                             uint32_t* bytesReturned);

// To the top of the physical device's stack, preset with STATUS_NOT_SUPPORTED as the PnP manager does.
NTSTATUS IoSendPnp(DEVICE_OBJECT* physicalDevice, uint8_t minorFunction);
// A power request to the top of the stack; nextPowerIrpStarted tells whether some driver on the way
// called PoStartNextPowerIrp for it.
NTSTATUS IoSendPower(DEVICE_OBJECT* physicalDevice, uint8_t minorFunction, bool* nextPowerIrpStarted);

}  // namespace j6::wdm
