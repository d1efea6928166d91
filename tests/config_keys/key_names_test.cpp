#include "config/keys/key_names.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "config/keys/fixed_us_keyboard_layout.h"
#include "text/utf16.h"

namespace j6 {
namespace {

// Names the key table gives: {dialog, display}; nothing in a cell means the key's character name.
struct TableRow {
  std::optional<std::u16string> dialog;
  std::optional<std::u16string> display;
};

std::map<int, TableRow> ExpectedTable() {
  std::map<int, TableRow> rows = {
      {0x00, {std::nullopt, u""}},
      {0x08, {u"Backspace", u"Backspace"}},
      {0x09, {u"Tab", u"Tab"}},
      {0x0C, {u"Clr", u"Clr"}},
      {0x0D, {u"Enter", u"Enter"}},
      {0x2B, {u"Enter", u"Enter"}},
      {0x10, {u"Shift", u"Shift"}},
      {0x11, {u"Ctrl", u"Ctrl"}},
      {0x12, {u"Alt", u"Alt"}},
      {0x13, {u"Pause", u"Pause"}},
      {0x14, {u"CapsLock", u"CapsLock"}},
      {0x1B, {u"Esc", u"Esc"}},
      {0x20, {u"Space", u"Space"}},
      {0x21, {u"PageUp", u"PageUp"}},
      {0x22, {u"PageDown", u"PageDown"}},
      {0x23, {u"End", u"End"}},
      {0x24, {u"Home", u"Home"}},
      {0x25, {u"Left", u"Left"}},
      {0x26, {u"Up", u"Up"}},
      {0x27, {u"Right", u"Right"}},
      {0x28, {u"Down", u"Down"}},
      {0x29, {u"Select", u"Select"}},
      {0x2A, {u"Print", u"Print"}},
      {0x2C, {u"Snapshot", u"Snapshot"}},
      {0x2D, {u"Insert", u"Insert"}},
      {0x2E, {u"Delete", u"Delete"}},
      {0x2F, {u"Help", u"Help"}},
      {0x5B, {u"LWin", u"Left Win"}},
      {0x5C, {u"RWin", u"Right Win"}},
      {0x5D, {u"RightApp", u"Right App"}},
      {0x60, {u"(0)", u"(0)"}},
      {0x61, {u"(1)", u"(1)"}},
      {0x62, {u"(2)", u"(2)"}},
      {0x63, {u"(3)", u"(3)"}},
      {0x64, {u"(4)", u"(4)"}},
      {0x65, {u"(5)", u"(5)"}},
      {0x66, {u"(6)", u"(6)"}},
      {0x67, {u"(7)", u"(7)"}},
      {0x68, {u"(8)", u"(8)"}},
      {0x69, {u"(9)", u"(9)"}},
      {0x6A, {u"(*)", u"(*)"}},
      {0x6B, {u"(+)", u"(+)"}},
      {0x6C, {u"\\", u"\\"}},
      {0x6D, {u"(-)", u"(-)"}},
      {0x6E, {u"(.)", u"(.)"}},
      {0x6F, {u"(/)", u"(/)"}},
      {0x70, {u"F1", u"F1"}},
      {0x71, {u"F2", u"F2"}},
      {0x72, {u"F3", u"F3"}},
      {0x73, {u"F4", u"F4"}},
      {0x74, {u"F5", u"F5"}},
      {0x75, {u"F6", u"F6"}},
      {0x76, {u"F7", u"F7"}},
      {0x77, {u"F8", u"F8"}},
      {0x78, {u"F9", u"F9"}},
      {0x79, {u"F10", u"F10"}},
      {0x7A, {u"F11", u"F11"}},
      {0x7B, {u"F12", u"F12"}},
      {0x90, {u"Numlock", u"Numlock"}},
      {0x91, {u"Scroll Lock", u"Scroll Lock"}},
      {0xA0, {u"LShift", u"Left Shift"}},
      {0xA1, {u"RShift", u"Right Shift"}},
      {0xA2, {u"LCtrl", u"Left Ctrl"}},
      {0xA3, {u"RCtrl", u"Right Ctrl"}},
      {0xA4, {u"LAlt", u"Left Alt"}},
      {0xA5, {u"RAlt", u"Right Alt"}},
      {0xAD, {u"Mute", u"Mute"}},
      {0xAE, {u"V-", std::nullopt}},
      {0xAF, {u"V+", std::nullopt}},
      {0xB5, {std::nullopt, u"Media Play"}},
      {0xC1, {u"ModeKey", u"Mode Key"}},
      {0xC2, {std::nullopt, u"S-"}},
      {0xC3, {std::nullopt, u"S+"}},
      {0xC4, {u"LockPC", u"Win Key Lock"}},
      {0xDA, {u"(Enter)", u"(Enter)"}},
      {0xFF, {u"", u""}},
  };
  return rows;
}

// Characters of a US keyboard by virtual-key code, for every key that types one and has no table name.
std::map<int, std::u16string> ExpectedUsCharacters() {
  std::map<int, std::u16string> names;
  for (int c = 'A'; c <= 'Z'; ++c) names[c] = std::u16string(1, static_cast<char16_t>(c));
  for (int c = '0'; c <= '9'; ++c) names[c] = std::u16string(1, static_cast<char16_t>(c));
  const std::map<int, std::u16string> punctuation = {
      {0xBA, u";"}, {0xBB, u"="}, {0xBC, u","},  {0xBD, u"-"}, {0xBE, u"."}, {0xBF, u"/"},
      {0xC0, u"`"}, {0xDB, u"["}, {0xDC, u"\\"}, {0xDD, u"]"}, {0xDE, u"'"}, {0xE2, u"<"},
  };
  names.insert(punctuation.begin(), punctuation.end());
  return names;
}

TEST(KeyNamesTest, EveryCodeOnAUsLayout) {
  const FixedUsKeyboardLayout us;
  const auto table = ExpectedTable();
  const auto characters = ExpectedUsCharacters();
  for (int code = 0; code < 256; ++code) {
    const auto vk = static_cast<uint8_t>(code);
    const auto character = characters.contains(code) ? characters.at(code) : std::u16string();
    const auto row = table.find(code);
    const std::u16string dialog = row != table.end() && row->second.dialog ? *row->second.dialog : character;
    const std::u16string display =
        row != table.end() && row->second.display ? *row->second.display : character;
    EXPECT_EQ(Utf16ToUtf8(DialogKeyName(vk, us)), Utf16ToUtf8(dialog))
        << "dialog name of 0x" << std::hex << code;
    EXPECT_EQ(Utf16ToUtf8(DisplayKeyName(vk, us)), Utf16ToUtf8(display))
        << "display name of 0x" << std::hex << code;
  }
}

// A layout whose every key types one character, so a test sees which names come from the layout.
class OneCharacterLayout final : public IKeyboardLayout {
 public:
  explicit OneCharacterLayout(char32_t character) : m_character(character) {}
  char32_t KeyCharacter(uint16_t /*evdevCode*/) const override { return m_character; }

 private:
  char32_t m_character;
};

TEST(KeyNamesTest, CellsWithoutATextOfTheirOwnAskTheLayout) {
  const OneCharacterLayout layout(U'\u0416');  // Cyrillic capital Zhe: no low byte would name it
  EXPECT_EQ(DialogKeyName(0xAE, layout), u"V-");
  EXPECT_EQ(DisplayKeyName(0xAE, layout), u"\u0416");
  EXPECT_EQ(DisplayKeyName(0xAF, layout), u"\u0416");
  EXPECT_EQ(DialogKeyName(0xB5, layout), u"\u0416");
  EXPECT_EQ(DisplayKeyName(0xB5, layout), u"Media Play");
  EXPECT_EQ(DisplayKeyName(0xC3, layout), u"S+");
  EXPECT_EQ(DialogKeyName(0x41, layout), u"\u0416");
  // Code 0 and codes that no key of a PC keyboard carries (the keyboard's own 0xC2 and 0xC3 among them)
  // have no character, whatever the layout.
  EXPECT_EQ(DialogKeyName(0x00, layout), u"");
  EXPECT_EQ(DialogKeyName(0x01, layout), u"");
  EXPECT_EQ(DialogKeyName(0xC2, layout), u"");
  EXPECT_EQ(DialogKeyName(0xC3, layout), u"");
  EXPECT_EQ(DialogKeyName(0x10, layout), u"Shift");
}

TEST(KeyNamesTest, CharactersBeyondTheBasicPlaneAndControlCharacters) {
  EXPECT_EQ(DialogKeyName(0x41, OneCharacterLayout(U'\U0001D400')), u"\U0001D400");
  EXPECT_EQ(DialogKeyName(0x41, OneCharacterLayout(U'\t')), u"");
  EXPECT_EQ(DialogKeyName(0x41, OneCharacterLayout(U'\u007F')), u"");
  EXPECT_EQ(DialogKeyName(0x41, OneCharacterLayout(0)), u"");
}

TEST(KeyNamesTest, TheCurrentLayoutIsTheOneSetLast) {
  SetCurrentKeyboardLayout(std::make_unique<OneCharacterLayout>(U'Q'));
  EXPECT_EQ(DialogKeyName(0xBA), u"Q");
  EXPECT_EQ(DisplayKeyName(0xA2), u"Left Ctrl");
  SetCurrentKeyboardLayout(std::make_unique<FixedUsKeyboardLayout>());
  EXPECT_EQ(DialogKeyName(0xBA), u";");
  EXPECT_EQ(DisplayKeyName(0x41), u"A");
  // Back to the desktop's: without a display, US.
  ::unsetenv("DISPLAY");
  SetCurrentKeyboardLayout(nullptr);
  EXPECT_EQ(DialogKeyName(0xBA), u";");
}

}  // namespace
}  // namespace j6
