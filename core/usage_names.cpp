#include "core/usage_names.h"

#include <array>
#include <utility>

namespace j6 {

namespace {

// Keyboard/Keypad page 0x00..0xA4 in order, names as the HID usage tables give them.
constexpr std::array<std::string_view, 0xA5> kKeyboardNames = {
    "No Event",
    "Error Roll Over",
    "POST Fail",
    "Error Undefined",  //
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",  //
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "0",  //
    "Enter",
    "Escape",
    "Backspace",
    "Tab",
    "Space",
    "-",
    "=",
    "[",
    "]",
    "\\",
    "Non-US #",
    ";",
    "'",
    "`",
    ",",
    ".",
    "/",
    "Caps Lock",  //
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",  //
    "Print Screen",
    "Scroll Lock",
    "Pause",
    "Insert",
    "Home",
    "Page Up",
    "Delete",
    "End",
    "Page Down",
    "Right Arrow",
    "Left Arrow",
    "Down Arrow",
    "Up Arrow",  //
    "Num Lock",
    "Keypad /",
    "Keypad *",
    "Keypad -",
    "Keypad +",
    "Keypad Enter",
    "Keypad 1",
    "Keypad 2",
    "Keypad 3",
    "Keypad 4",
    "Keypad 5",
    "Keypad 6",
    "Keypad 7",
    "Keypad 8",
    "Keypad 9",
    "Keypad 0",
    "Keypad .",  //
    "Non-US \\",
    "Application",
    "Power",
    "Keypad =",  //
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",  //
    "Execute",
    "Help",
    "Menu",
    "Select",
    "Stop",
    "Again",
    "Undo",
    "Cut",
    "Copy",
    "Paste",
    "Find",
    "Mute",
    "Volume Up",
    "Volume Down",
    "Locking Caps Lock",
    "Locking Num Lock",
    "Locking Scroll Lock",
    "Keypad Comma",
    "Keypad Equal Sign",  //
    "International1",
    "International2",
    "International3",
    "International4",
    "International5",
    "International6",
    "International7",
    "International8",
    "International9",  //
    "LANG1",
    "LANG2",
    "LANG3",
    "LANG4",
    "LANG5",
    "LANG6",
    "LANG7",
    "LANG8",
    "LANG9",  //
    "Alternate Erase",
    "SysReq/Attention",
    "Cancel",
    "Clear",
    "Prior",
    "Return",
    "Separator",
    "Out",
    "Oper",
    "Clear/Again",
    "CrSel/Props",
    "ExSel",
};

constexpr std::array<std::string_view, 8> kModifierNames = {
    "Left Control",  "Left Shift",  "Left Alt",  "Left GUI",
    "Right Control", "Right Shift", "Right Alt", "Right GUI",
};
constexpr uint8_t kFirstModifier = 0xE0;

constexpr std::array<std::pair<uint16_t, std::string_view>, 18> kConsumerNames = {{
    {0x0183, "AL Consumer Control Configuration"},
    {0x00CD, "Play/Pause"},
    {0x00B7, "Stop"},
    {0x00B6, "Scan Previous Track"},
    {0x00B5, "Scan Next Track"},
    {0x00EA, "Volume Decrement"},
    {0x00E9, "Volume Increment"},
    {0x00E2, "Mute"},
    {0x0224, "AC Back"},
    {0x0225, "AC Forward"},
    {0x0226, "AC Stop"},
    {0x0227, "AC Refresh"},
    {0x022A, "AC Bookmarks"},
    {0x0221, "AC Search"},
    {0x018A, "AL Email Reader"},
    {0x0223, "AC Home"},
    {0x0194, "AL Local Machine Browser"},
    {0x0192, "AL Calculator"},
}};

}  // namespace

std::string_view KeyboardUsageName(uint8_t usage) {
  if (usage < kKeyboardNames.size()) return kKeyboardNames[usage];
  if (usage >= kFirstModifier && usage - kFirstModifier < static_cast<int>(kModifierNames.size())) {
    return kModifierNames[usage - kFirstModifier];
  }
  return {};
}

std::string_view ConsumerUsageName(uint16_t usage) {
  for (const auto& [code, name] : kConsumerNames) {
    if (code == usage) return name;
  }
  return {};
}

}  // namespace j6
