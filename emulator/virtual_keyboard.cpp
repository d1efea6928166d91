#include "emulator/virtual_keyboard.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace j6::emulator {

namespace {

constexpr uint8_t kVendorOut = usb::kTypeVendor | usb::kRecipientDevice;
constexpr uint8_t kVendorIn = usb::kDirIn | usb::kTypeVendor | usb::kRecipientDevice;
constexpr uint8_t kStandardIn = usb::kDirIn | usb::kTypeStandard | usb::kRecipientDevice;

// What a vendor request carries in wValue.
enum class ValueRule { Zero, Byte, MacroNumber, CombinationNumber };

struct RequestShape {
  bool deviceToHost;
  uint16_t length;  // exact length of the data stage
  ValueRule value;
};

// Indexed by request number 1..13.
constexpr std::array<RequestShape, 14> kShapes = {{
    {false, 0, ValueRule::Zero},  // 0: no such request
    {false, static_cast<uint16_t>(kKeyTableSize), ValueRule::Zero},
    {true, static_cast<uint16_t>(kKeyTableSize), ValueRule::Zero},
    {false, static_cast<uint16_t>(kMacroBlockSize), ValueRule::MacroNumber},
    {true, static_cast<uint16_t>(kMacroBlockSize), ValueRule::MacroNumber},
    {false, static_cast<uint16_t>(kCombinationBlockSize), ValueRule::CombinationNumber},
    {true, static_cast<uint16_t>(kCombinationBlockSize), ValueRule::CombinationNumber},
    {false, 0, ValueRule::Byte},  // 7
    {true, 1, ValueRule::Zero},   // 8
    {false, 0, ValueRule::Byte},  // 9
    {true, 1, ValueRule::Zero},   // 10
    {true, 2, ValueRule::Zero},   // 11
    {false, 0, ValueRule::Byte},  // 12
    {true, 1, ValueRule::Zero},   // 13
}};

bool ValueFits(ValueRule rule, uint16_t value) {
  switch (rule) {
    case ValueRule::Zero:
      return value == 0;
    case ValueRule::Byte:
    case ValueRule::MacroNumber:
      return value <= 0xFF;
    case ValueRule::CombinationNumber:
      return value >= 1 && value <= kCombinationNumbers;
  }
  return false;
}

UsbReply Stall() {
  return UsbReply{usb::kUsbErrorPipe, 0, {}};
}

template <typename Bytes>
UsbReply Read(const Bytes& bytes) {
  UsbReply reply;
  reply.data.assign(bytes.begin(), bytes.end());
  reply.actualLength = static_cast<uint32_t>(reply.data.size());
  return reply;
}

}  // namespace

std::array<uint8_t, kDeviceDescriptorSize> DeviceDescriptor() {
  std::array<uint8_t, kDeviceDescriptorSize> d{};
  d[0] = kDeviceDescriptorSize;  // bLength
  d[1] = 1;                      // bDescriptorType: device
  StoreLe16(&d[2], 0x0110);      // bcdUSB 1.1, a full-speed keyboard
  d[4] = 0;                      // class, subclass, protocol: given by the interfaces
  d[5] = 0;
  d[6] = 0;
  d[7] = 8;  // bMaxPacketSize0
  StoreLe16(&d[8], usb::kVendorId);
  StoreLe16(&d[10], usb::kProductId);
  StoreLe16(&d[12], 0x0100);  // bcdDevice
  d[14] = 0;                  // no string descriptors: manufacturer, product, serial
  d[15] = 0;
  d[16] = 0;
  d[17] = 1;  // bNumConfigurations
  return d;
}

VirtualKeyboard::VirtualKeyboard(KeyboardState state, PersistFunction persist)
    : m_state(state), m_persist(std::move(persist)) {}

UsbReply VirtualKeyboard::Handle(const usb::ControlSetup& setup, std::span<const uint8_t> data) {
  if (setup.requestType == kStandardIn && setup.request == kGetDescriptor &&
      setup.value == kDeviceDescriptorValue && setup.index == 0) {
    // A host may ask for fewer bytes (commonly the first 8) or more; it gets what fits.
    const auto descriptor = DeviceDescriptor();
    UsbReply reply = Read(descriptor);
    reply.data.resize(std::min<size_t>(setup.length, descriptor.size()));
    reply.actualLength = static_cast<uint32_t>(reply.data.size());
    return reply;
  }
  if (setup.requestType == kVendorOut || setup.requestType == kVendorIn) return HandleVendor(setup, data);
  return Stall();
}

UsbReply VirtualKeyboard::HandleVendor(const usb::ControlSetup& setup, std::span<const uint8_t> data) {
  if (setup.request == 0 || setup.request >= kShapes.size() || setup.index != 0) return Stall();
  const RequestShape& shape = kShapes[setup.request];
  const bool deviceToHost = setup.requestType == kVendorIn;
  if (deviceToHost != shape.deviceToHost || setup.length != shape.length ||
      !ValueFits(shape.value, setup.value)) {
    return Stall();
  }
  if (!deviceToHost && data.size() != setup.length) return Stall();

  const uint8_t value = static_cast<uint8_t>(setup.value);
  auto write = [&](auto change) {
    KeyboardState next = m_state;
    change(next);
    return Commit(next, setup.length);
  };
  auto copyInto = [&](auto& block) { std::copy(data.begin(), data.end(), block.begin()); };
  switch (setup.request) {
    case kWriteKeyTable:
      return write([&](KeyboardState& s) { copyInto(s.keyTable); });
    case kReadKeyTable:
      return Read(m_state.keyTable);
    case kWriteMacro:
      return write([&](KeyboardState& s) { copyInto(s.macros[value]); });
    case kReadMacro:
      return Read(m_state.macros[value]);
    case kWriteCombination:
      return write([&](KeyboardState& s) { copyInto(s.combinations[value - 1]); });
    case kReadCombination:
      return Read(m_state.combinations[value - 1]);
    case kSetValue7:
      return write([&](KeyboardState& s) { s.value7 = value; });
    case kGetValue8:
      return Read(std::array<uint8_t, 1>{m_state.value7});
    case kSetValue9:
      return write([&](KeyboardState& s) { s.value9 = value; });
    case kGetValue10:
      return Read(std::array<uint8_t, 1>{m_state.value9});
    case kGetWord11: {
      std::array<uint8_t, 2> word{};
      StoreLe16(word.data(), m_state.word11);
      return Read(word);
    }
    case kSetRate:
      return write([&](KeyboardState& s) { s.rateCode = value; });
    case kGetValue13:
      return Read(std::array<uint8_t, 1>{m_state.rateCode});
    default:
      return Stall();
  }
}

UsbReply VirtualKeyboard::Commit(const KeyboardState& next, uint16_t length) {
  // A write the flash could not keep is refused, so what the keyboard answers always matches its flash.
  if (next != m_state && m_persist && !m_persist(next)) return Stall();
  m_state = next;
  return UsbReply{usb::kUsbSuccess, length, {}};
}

}  // namespace j6::emulator
