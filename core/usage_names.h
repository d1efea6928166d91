// Readable names of the HID usages the keyboard's tables carry, for showing what a key does.
#pragma once

#include <cstdint>
#include <string_view>

namespace j6 {

// Name of a Keyboard/Keypad page usage ("A", "Enter", "Left Alt"); empty for a usage without a name.
std::string_view KeyboardUsageName(uint8_t usage);

// Name of a Consumer page usage the media functions use ("Play/Pause"); empty for any other.
std::string_view ConsumerUsageName(uint16_t usage);

}  // namespace j6
