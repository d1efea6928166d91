// Keys are known by their place on the keyboard, as the keyboard itself knows them: the Linux input
// layer numbers each place (evdev code), and this table gives each place the Windows virtual-key code it
// carries on a US keyboard. Modifiers keep their side (0xA0..0xA5, 0x5B, 0x5C) and the keypad keeps its
// own codes whatever Num Lock says, because the keyboard's usage table knows keys only so.
// X keycodes are evdev codes + 8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace j6 {

inline constexpr uint32_t kXKeycodeOffset = 8;

struct KeyPosition {
  uint16_t evdev;
  uint8_t virtualKey;
};

// Every place the table names; each virtual-key code appears once.
std::span<const KeyPosition> KeyPositions();

// The virtual-key code of the key at an evdev place; nothing for places the table does not name.
std::optional<uint8_t> VirtualKeyOfEvdev(uint32_t evdevCode);
// The same for an X keycode.
std::optional<uint8_t> VirtualKeyOfXKeycode(uint32_t xKeycode);

// The place of a virtual-key code, the inverse of the table; nothing for codes no key carries.
std::optional<uint16_t> EvdevOfVirtualKey(uint8_t virtualKey);

}  // namespace j6
