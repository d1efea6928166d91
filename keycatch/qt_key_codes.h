// Key events made by programs (and those of platforms without scan codes) carry no place on the
// keyboard; their virtual-key code comes from Qt's key instead. Modifiers then count as their left-hand
// keys, and a key with the keypad flag as that keypad key.
#pragma once

#include <cstdint>
#include <optional>

namespace j6 {

std::optional<uint8_t> VirtualKeyOfQtKey(int key, bool keypad);

}  // namespace j6
