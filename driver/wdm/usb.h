// The USB request blocks a client driver hands to the USB stack with IOCTL_INTERNAL_USB_SUBMIT_URB. The
// layouts follow the documented 64-bit ones (the host controller's private area included), so
// Hdr.Length carries the sizes a driver of the original platform would put there.
#pragma once

#include <cstdint>

#include "platform/devio/nt_status.h"

namespace j6::wdm {

inline constexpr uint32_t IOCTL_INTERNAL_USB_SUBMIT_URB = 0x220003;

inline constexpr uint16_t URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
inline constexpr uint16_t URB_FUNCTION_VENDOR_DEVICE = 0x0017;

inline constexpr uint32_t USBD_TRANSFER_DIRECTION_IN = 0x1;
inline constexpr uint32_t USBD_SHORT_TRANSFER_OK = 0x2;

inline constexpr uint8_t USB_DEVICE_DESCRIPTOR_TYPE = 0x01;
inline constexpr uint32_t kUsbDeviceDescriptorLength = 18;

using USBD_STATUS = int32_t;
inline constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0;
inline constexpr USBD_STATUS USBD_STATUS_STALL_PID = MakeStatus(0xC0000004);
inline constexpr USBD_STATUS USBD_STATUS_DEV_NOT_RESPONDING = MakeStatus(0xC0000005);
inline constexpr USBD_STATUS USBD_STATUS_DATA_UNDERRUN = MakeStatus(0xC0000009);  // shorter than asked
inline constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = MakeStatus(0x80000200);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = MakeStatus(0x80000300);
inline constexpr USBD_STATUS USBD_STATUS_TIMEOUT = MakeStatus(0xC0006000);
inline constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = MakeStatus(0xC0007000);
inline constexpr USBD_STATUS USBD_STATUS_CANCELED = MakeStatus(0xC0010000);

struct URB_HEADER {
  uint16_t Length;
  uint16_t Function;
  USBD_STATUS Status;
  void* UsbdDeviceHandle;
  uint32_t UsbdFlags;
};

// Reserved to the host controller driver.
struct URB_HCD_AREA {
  void* Reserved8[8];
};

struct URB_CONTROL_VENDOR_OR_CLASS_REQUEST {
  URB_HEADER Hdr;
  void* Reserved;
  uint32_t TransferFlags;
  uint32_t TransferBufferLength;
  void* TransferBuffer;
  void* TransferBufferMDL;
  void* UrbLink;
  URB_HCD_AREA hca;
  uint8_t RequestTypeReservedBits;
  uint8_t Request;
  uint16_t Value;
  uint16_t Index;
  uint16_t Reserved1;
};

struct URB_CONTROL_DESCRIPTOR_REQUEST {
  URB_HEADER Hdr;
  void* Reserved;
  uint32_t Reserved0;
  uint32_t TransferBufferLength;
  void* TransferBuffer;
  void* TransferBufferMDL;
  void* UrbLink;
  URB_HCD_AREA hca;
  uint16_t Reserved1;
  uint8_t Index;
  uint8_t DescriptorType;
  uint16_t LanguageId;
  uint16_t Reserved2;
};

static_assert(sizeof(void*) != 8 || sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST) == 136);
static_assert(sizeof(void*) != 8 || sizeof(URB_CONTROL_DESCRIPTOR_REQUEST) == 136);

}  // namespace j6::wdm
