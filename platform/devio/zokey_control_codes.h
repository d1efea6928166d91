// The control codes of the bridge driver's control device "\\.\zokey", shared by the driver and its
// callers. All are buffered: input and output share one system buffer.
#pragma once

#include <cstdint>

namespace j6 {

constexpr uint32_t CTL_CODE(uint32_t deviceType, uint32_t function, uint32_t method, uint32_t access) {
  return deviceType << 16 | access << 14 | function << 2 | method;
}

inline constexpr uint32_t kFileDeviceUnknown = 0x22;
inline constexpr uint32_t kMethodBuffered = 0;
inline constexpr uint32_t kFileAnyAccess = 0;

constexpr uint32_t ZokeyCode(uint32_t function) {
  return CTL_CODE(kFileDeviceUnknown, function, kMethodBuffered, kFileAnyAccess);
}

inline constexpr uint32_t IOCTL_ZOKEY_SET_RATE = ZokeyCode(0x905);
inline constexpr uint32_t IOCTL_ZOKEY_GET_VALUE13 = ZokeyCode(0x906);
inline constexpr uint32_t IOCTL_ZOKEY_WRITE_KEYTABLE = ZokeyCode(0x907);
inline constexpr uint32_t IOCTL_ZOKEY_READ_KEYTABLE = ZokeyCode(0x908);
inline constexpr uint32_t IOCTL_ZOKEY_WRITE_MACRO = ZokeyCode(0x909);
inline constexpr uint32_t IOCTL_ZOKEY_READ_MACRO = ZokeyCode(0x90A);
inline constexpr uint32_t IOCTL_ZOKEY_WRITE_COMB = ZokeyCode(0x90B);
inline constexpr uint32_t IOCTL_ZOKEY_READ_COMB = ZokeyCode(0x90C);
inline constexpr uint32_t IOCTL_ZOKEY_SET_VALUE7 = ZokeyCode(0x90D);
inline constexpr uint32_t IOCTL_ZOKEY_GET_VALUE8 = ZokeyCode(0x90E);
inline constexpr uint32_t IOCTL_ZOKEY_SET_VALUE9 = ZokeyCode(0x90F);
inline constexpr uint32_t IOCTL_ZOKEY_GET_VALUE10 = ZokeyCode(0x910);
inline constexpr uint32_t IOCTL_ZOKEY_GET_WORD11 = ZokeyCode(0x911);

static_assert(IOCTL_ZOKEY_SET_RATE == 0x222414);
static_assert(IOCTL_ZOKEY_GET_WORD11 == 0x222444);

// Sizes of the keyboard's tables as they travel through the control device.
inline constexpr uint32_t kZokeyKeyTableSize = 608;
inline constexpr uint32_t kZokeyMacroBlockSize = 192;
inline constexpr uint32_t kZokeyCombBlockSize = 8;

}  // namespace j6
