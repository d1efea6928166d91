// Everything a driver written against the kernel model includes.
#pragma once

#include "driver/wdm/device_object.h"
#include "driver/wdm/dispatcher.h"
#include "driver/wdm/interlocked.h"
#include "driver/wdm/irp.h"
#include "driver/wdm/pool.h"
#include "driver/wdm/usb.h"
#include "platform/devio/nt_status.h"

namespace j6::wdm {

// Kernel debug output: the driver host's log, one message a call.
void DbgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace j6::wdm
