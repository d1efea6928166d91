// The names the key assignment dialog and its pages give a virtual-key code: a fixed table for the keys
// that have a name of their own, and for every other key the character it types in the current keyboard
// layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace j6 {

// A keyboard layout, asked for the character a key types.
class IKeyboardLayout {
 public:
  virtual ~IKeyboardLayout() = default;
  // The character the key at this evdev place types with no modifier held, in the layout's current
  // group, as a capital when it is a letter; 0 when it types none.
  virtual char32_t KeyCharacter(uint16_t evdevCode) const = 0;
};

// Short names ("LCtrl", "RWin", "V-") for the dialog's header and the macro lists.
std::u16string DialogKeyName(uint8_t virtualKey, const IKeyboardLayout& layout);
// Long names ("Left Ctrl", "Right Win") for the texts of key combinations.
std::u16string DisplayKeyName(uint8_t virtualKey, const IKeyboardLayout& layout);

// The same in the process's current layout.
std::u16string DialogKeyName(uint8_t virtualKey);
std::u16string DisplayKeyName(uint8_t virtualKey);

// The layout set last, or else the desktop's, made on first use.
const IKeyboardLayout& CurrentKeyboardLayout();
// Replaces the current layout (tests set a fixed one); nullptr returns to the desktop's. A reference
// that CurrentKeyboardLayout gave out before ends here.
void SetCurrentKeyboardLayout(std::unique_ptr<IKeyboardLayout> layout);

}  // namespace j6
