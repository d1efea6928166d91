#include "config/keys/xkb_keyboard_layout.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>

#include "config/keys/fixed_us_keyboard_layout.h"
#include "config/keys/key_names.h"
#include "text/utf16.h"

namespace j6 {
namespace {

std::unique_ptr<XkbKeyboardLayout> Layout(const char* name) {
  auto layout = XkbKeyboardLayout::FromNames(name);
  EXPECT_NE(layout, nullptr) << "xkbcommon could not compile \"" << name << "\" (package xkb-data)";
  return layout;
}

TEST(XkbKeyboardLayoutTest, UsLayoutNamesEveryKeyAsTheFixedUsLayoutDoes) {
  const auto us = Layout("us");
  ASSERT_NE(us, nullptr);
  const FixedUsKeyboardLayout fixed;
  for (int code = 0; code < 256; ++code) {
    const auto vk = static_cast<uint8_t>(code);
    EXPECT_EQ(Utf16ToUtf8(DialogKeyName(vk, *us)), Utf16ToUtf8(DialogKeyName(vk, fixed)))
        << "0x" << std::hex << code;
    EXPECT_EQ(Utf16ToUtf8(DisplayKeyName(vk, *us)), Utf16ToUtf8(DisplayKeyName(vk, fixed)))
        << "0x" << std::hex << code;
  }
  EXPECT_EQ(DialogKeyName(0xBA, *us), u";");
  EXPECT_EQ(DialogKeyName(0x41, *us), u"A");
  EXPECT_EQ(DisplayKeyName(0xAE, *us), u"");  // volume down types nothing
}

TEST(XkbKeyboardLayoutTest, GermanLayoutNamesTheKeysAtTheirPlaces) {
  const auto de = Layout("de");
  ASSERT_NE(de, nullptr);
  struct Case {
    uint8_t virtualKey;
    const char16_t* name;
  };
  // Codes name places of a US keyboard: 0xBA is the key right of L, Ö on a German keyboard; the Ü key is
  // 0xDB; Y and Z trade places; dead keys show their accent.
  for (const Case& c : {Case{0xBA, u"Ö"}, Case{0xDB, u"Ü"}, Case{0xDE, u"Ä"}, Case{0x5A, u"Y"},
                        Case{0x59, u"Z"}, Case{0xBD, u"ß"}, Case{0xDD, u"+"}, Case{0xBF, u"-"},
                        Case{0xC0, u"^"}, Case{0xBB, u"´"}, Case{0xE2, u"<"}, Case{0x41, u"A"}}) {
    EXPECT_EQ(Utf16ToUtf8(DialogKeyName(c.virtualKey, *de)), Utf16ToUtf8(c.name))
        << "0x" << std::hex << +c.virtualKey;
  }
}

TEST(XkbKeyboardLayoutTest, NonLatinLettersKeepTheirWholeCharacter) {
  const auto ru = Layout("ru");
  ASSERT_NE(ru, nullptr);
  EXPECT_EQ(DialogKeyName(0x41, *ru), u"\u0424");   // Ф; its low byte alone would read '$'
  EXPECT_EQ(DialogKeyName(0x51, *ru), u"\u0419");   // Й
  EXPECT_EQ(DialogKeyName(0xBA, *ru), u"\u0416");   // Ж
  EXPECT_EQ(DisplayKeyName(0xC0, *ru), u"\u0401");  // Ё
  EXPECT_EQ(DialogKeyName(0x31, *ru), u"1");
}

TEST(XkbKeyboardLayoutTest, UnknownLayoutsAndDisplaysGiveNothing) {
  EXPECT_EQ(XkbKeyboardLayout::FromNames("no-such-layout"), nullptr);
  EXPECT_EQ(XkbKeyboardLayout::FromXServer(":987654"), nullptr);
  // Without a display the desktop's layout is US.
  ::unsetenv("DISPLAY");
  const auto desktop = DesktopKeyboardLayout();
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(desktop->KeyCharacter(KEY_SEMICOLON), U';');
}

}  // namespace
}  // namespace j6
