// A USB device as the driver's bottom layer and the presence test see it: control transfers and a
// Windows-style interface name. A real keyboard (libusb) and the emulated one (a socket) both look like
// this, so nothing above can tell them apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/runtime/deadline.h"

namespace j6::usb {

inline constexpr uint16_t kVendorId = 0x04D9;
inline constexpr uint16_t kProductId = 0xA059;

// Results of a transfer, numbered as libusb numbers its errors.
inline constexpr int kUsbSuccess = 0;
inline constexpr int kUsbErrorIo = -1;
inline constexpr int kUsbErrorInvalidParam = -2;
inline constexpr int kUsbErrorAccess = -3;
inline constexpr int kUsbErrorNoDevice = -4;
inline constexpr int kUsbErrorTimeout = -7;
inline constexpr int kUsbErrorPipe = -9;          // the device stalled the request
inline constexpr int kUsbErrorInterrupted = -10;  // ended early by CancelTransfer
inline constexpr int kUsbErrorOther = -99;

// bmRequestType bits used by this system.
inline constexpr uint8_t kDirIn = 0x80;
inline constexpr uint8_t kTypeStandard = 0x00;
inline constexpr uint8_t kTypeVendor = 0x40;
inline constexpr uint8_t kRecipientDevice = 0x00;

struct ControlSetup {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;  // bytes of the data stage
};

class IUsbDevice {
 public:
  virtual ~IUsbDevice() = default;
  // One control transfer, given up (kUsbErrorTimeout) when the device has not finished it by the
  // deadline. data holds setup.length bytes (written for host-to-device, filled for device-to-host).
  // Returns the bytes moved in the data stage, or a negative error (kUsbError...).
  virtual int ControlTransfer(const ControlSetup& setup, uint8_t* data, Deadline deadline) = 0;
  // "\\?\USB#VID_04D9&PID_A059#<serial>#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
  virtual std::string InterfaceName() const = 0;
  // Ends the transfer another thread is waiting in, which then returns kUsbErrorInterrupted; a later
  // transfer is not affected. Devices that cannot interrupt a transfer keep this default, and the
  // transfer then ends by its own time-out.
  virtual void CancelTransfer() {}
};

}  // namespace j6::usb
