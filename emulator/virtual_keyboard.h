// The keyboard's answer to control transfers: vendor requests 1..13 read and write its tables, the
// standard GET_DESCRIPTOR gives its device descriptor, and everything else stalls, as a device stalls a
// request it does not understand.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "emulator/keyboard_state.h"
#include "platform/usb/usb_device.h"

namespace j6::emulator {

// Vendor request numbers.
enum VendorRequest : uint8_t {
  kWriteKeyTable = 1,
  kReadKeyTable = 2,
  kWriteMacro = 3,
  kReadMacro = 4,
  kWriteCombination = 5,
  kReadCombination = 6,
  kSetValue7 = 7,
  kGetValue8 = 8,
  kSetValue9 = 9,
  kGetValue10 = 10,
  kGetWord11 = 11,
  kSetRate = 12,
  kGetValue13 = 13,
};

inline constexpr uint8_t kGetDescriptor = 6;                // standard request
inline constexpr uint16_t kDeviceDescriptorValue = 0x0100;  // descriptor type 1 (device), index 0
inline constexpr size_t kDeviceDescriptorSize = 18;

std::array<uint8_t, kDeviceDescriptorSize> DeviceDescriptor();

struct UsbReply {
  int32_t status = usb::kUsbSuccess;  // or a kUsbError... code; kUsbErrorPipe is a stall
  uint32_t actualLength = 0;          // bytes of the data stage moved
  std::vector<uint8_t> data;          // the bytes read, for device-to-host requests
};

class VirtualKeyboard {
 public:
  // Called after every request that changed the state; false when it could not be kept, and the request
  // then fails with the state as it was before.
  using PersistFunction = std::function<bool(const KeyboardState&)>;

  explicit VirtualKeyboard(KeyboardState state = FactoryState(), PersistFunction persist = nullptr);

  // data holds the data stage of a host-to-device request (setup.length bytes); it is ignored otherwise.
  UsbReply Handle(const usb::ControlSetup& setup, std::span<const uint8_t> data);

  const KeyboardState& State() const { return m_state; }

 private:
  UsbReply HandleVendor(const usb::ControlSetup& setup, std::span<const uint8_t> data);
  UsbReply Commit(const KeyboardState& next, uint16_t length);

  KeyboardState m_state;
  PersistFunction m_persist;
};

}  // namespace j6::emulator
