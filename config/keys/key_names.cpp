#include "config/keys/key_names.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "config/keys/xkb_keyboard_layout.h"
#include "keycatch/key_positions.h"
#include "text/utf16.h"

namespace j6 {

namespace {

// A null text stands for "the key's character name": the table gives that code no text of its own.
struct NamedKey {
  uint8_t virtualKey;
  const char16_t* dialogName;
  const char16_t* displayName;
};

constexpr auto kNamedKeys = std::to_array<NamedKey>({
    {0x00, nullptr, u""},
    {0x08, u"Backspace", u"Backspace"},
    {0x09, u"Tab", u"Tab"},
    {0x0C, u"Clr", u"Clr"},
    {0x0D, u"Enter", u"Enter"},
    {0x10, u"Shift", u"Shift"},
    {0x11, u"Ctrl", u"Ctrl"},
    {0x12, u"Alt", u"Alt"},
    {0x13, u"Pause", u"Pause"},
    {0x14, u"CapsLock", u"CapsLock"},
    {0x1B, u"Esc", u"Esc"},
    {0x20, u"Space", u"Space"},
    {0x21, u"PageUp", u"PageUp"},
    {0x22, u"PageDown", u"PageDown"},
    {0x23, u"End", u"End"},
    {0x24, u"Home", u"Home"},
    {0x25, u"Left", u"Left"},
    {0x26, u"Up", u"Up"},
    {0x27, u"Right", u"Right"},
    {0x28, u"Down", u"Down"},
    {0x29, u"Select", u"Select"},
    {0x2A, u"Print", u"Print"},
    {0x2B, u"Enter", u"Enter"},
    {0x2C, u"Snapshot", u"Snapshot"},
    {0x2D, u"Insert", u"Insert"},
    {0x2E, u"Delete", u"Delete"},
    {0x2F, u"Help", u"Help"},
    {0x5B, u"LWin", u"Left Win"},
    {0x5C, u"RWin", u"Right Win"},
    {0x5D, u"RightApp", u"Right App"},
    {0x6A, u"(*)", u"(*)"},
    {0x6B, u"(+)", u"(+)"},
    {0x6C, u"\\", u"\\"},
    {0x6D, u"(-)", u"(-)"},
    {0x6E, u"(.)", u"(.)"},
    {0x6F, u"(/)", u"(/)"},
    {0x90, u"Numlock", u"Numlock"},
    {0x91, u"Scroll Lock", u"Scroll Lock"},
    {0xA0, u"LShift", u"Left Shift"},
    {0xA1, u"RShift", u"Right Shift"},
    {0xA2, u"LCtrl", u"Left Ctrl"},
    {0xA3, u"RCtrl", u"Right Ctrl"},
    {0xA4, u"LAlt", u"Left Alt"},
    {0xA5, u"RAlt", u"Right Alt"},
    {0xAD, u"Mute", u"Mute"},
    {0xAE, u"V-", nullptr},
    {0xAF, u"V+", nullptr},
    {0xB5, nullptr, u"Media Play"},
    {0xC1, u"ModeKey", u"Mode Key"},
    {0xC2, nullptr, u"S-"},
    {0xC3, nullptr, u"S+"},
    {0xC4, u"LockPC", u"Win Key Lock"},
    {0xDA, u"(Enter)", u"(Enter)"},
    {0xFF, u"", u""},
});

// The table's text for a code, or nothing when the code goes by its character name.
std::optional<std::u16string> TableName(uint8_t virtualKey, bool display) {
  if (virtualKey >= 0x60 && virtualKey <= 0x69) {  // the keypad's digits
    return Widen("(" + std::to_string(virtualKey - 0x60) + ")");
  }
  if (virtualKey >= 0x70 && virtualKey <= 0x7B) return Widen("F" + std::to_string(virtualKey - 0x70 + 1));
  for (const NamedKey& key : kNamedKeys) {
    if (key.virtualKey != virtualKey) continue;
    const char16_t* name = display ? key.displayName : key.dialogName;
    if (name == nullptr) return std::nullopt;
    return std::u16string(name);
  }
  return std::nullopt;
}

std::u16string CharacterText(char32_t character) {
  // Control characters name nothing; the keys that type them have names of their own.
  if (character < 0x20 || (character >= 0x7F && character < 0xA0)) return {};
  if (character >= 0xD800 && character < 0xE000) return {};
  if (character < 0x10000) return std::u16string(1, static_cast<char16_t>(character));
  if (character > 0x10FFFF) return {};
  const char32_t offset = character - 0x10000;
  return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

// The character the key types with no modifier, in the layout. The whole character is kept, so a letter
// of a non-Latin layout names itself.
std::u16string CharacterName(uint8_t virtualKey, const IKeyboardLayout& layout) {
  const std::optional<uint16_t> place = EvdevOfVirtualKey(virtualKey);
  if (!place) return {};
  return CharacterText(layout.KeyCharacter(*place));
}

std::u16string KeyName(uint8_t virtualKey, const IKeyboardLayout& layout, bool display) {
  if (auto name = TableName(virtualKey, display)) return *std::move(name);
  return CharacterName(virtualKey, layout);
}

std::mutex g_layoutMutex;
std::unique_ptr<IKeyboardLayout> g_layout;

}  // namespace

std::u16string DialogKeyName(uint8_t virtualKey, const IKeyboardLayout& layout) {
  return KeyName(virtualKey, layout, false);
}

std::u16string DisplayKeyName(uint8_t virtualKey, const IKeyboardLayout& layout) {
  return KeyName(virtualKey, layout, true);
}

std::u16string DialogKeyName(uint8_t virtualKey) {
  return DialogKeyName(virtualKey, CurrentKeyboardLayout());
}

std::u16string DisplayKeyName(uint8_t virtualKey) {
  return DisplayKeyName(virtualKey, CurrentKeyboardLayout());
}

const IKeyboardLayout& CurrentKeyboardLayout() {
  std::lock_guard lock(g_layoutMutex);
  if (!g_layout) g_layout = DesktopKeyboardLayout();
  return *g_layout;
}

void SetCurrentKeyboardLayout(std::unique_ptr<IKeyboardLayout> layout) {
  std::lock_guard lock(g_layoutMutex);
  g_layout = std::move(layout);
}

}  // namespace j6
