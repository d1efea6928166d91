#include "keycatch/key_positions.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>

#include "core/device_tables.h"

namespace j6 {
namespace {

TEST(KeyPositionsTest, EveryKeyTheKeyboardHasAUsageForIsReachable) {
  std::set<uint8_t> reachable;
  for (const KeyPosition& position : KeyPositions()) reachable.insert(position.virtualKey);
  for (int code = 1; code < 256; ++code) {
    if (UsageOfKey(static_cast<uint32_t>(code)) != 0) {
      EXPECT_TRUE(reachable.contains(static_cast<uint8_t>(code))) << "no key gives 0x" << std::hex << code;
    }
  }
}

TEST(KeyPositionsTest, ModifiersAlwaysCarryTheirSide) {
  for (const KeyPosition& position : KeyPositions()) {
    EXPECT_NE(position.virtualKey, 0x10) << "evdev " << position.evdev;
    EXPECT_NE(position.virtualKey, 0x11) << "evdev " << position.evdev;
    EXPECT_NE(position.virtualKey, 0x12) << "evdev " << position.evdev;
  }
  struct Case {
    uint32_t xKeycode;
    uint8_t virtualKey;
  };
  // X keycodes of a PC keyboard: left/right Ctrl, Shift, Alt, Win, and the keypad's Enter.
  for (const Case& c : {Case{37, 0xA2}, Case{105, 0xA3}, Case{50, 0xA0}, Case{62, 0xA1}, Case{64, 0xA4},
                        Case{108, 0xA5}, Case{133, 0x5B}, Case{134, 0x5C}, Case{104, 0xDA}, Case{36, 0x0D}}) {
    EXPECT_EQ(VirtualKeyOfXKeycode(c.xKeycode), c.virtualKey) << "X keycode " << c.xKeycode;
  }
}

TEST(KeyPositionsTest, KeypadKeysKeepTheirCodesAndPlacesMapBothWays) {
  EXPECT_EQ(VirtualKeyOfEvdev(KEY_KP7), 0x67);  // Home with Num Lock off, still the keypad's 7
  EXPECT_EQ(VirtualKeyOfEvdev(KEY_KPDOT), 0x6E);
  EXPECT_EQ(VirtualKeyOfEvdev(KEY_HOME), 0x24);
  EXPECT_EQ(VirtualKeyOfEvdev(KEY_SEMICOLON), 0xBA);
  EXPECT_EQ(VirtualKeyOfEvdev(KEY_SYSRQ), 0x2C);

  for (const KeyPosition& position : KeyPositions()) {
    EXPECT_EQ(EvdevOfVirtualKey(position.virtualKey), position.evdev);
    EXPECT_EQ(VirtualKeyOfXKeycode(position.evdev + kXKeycodeOffset), position.virtualKey);
  }
  EXPECT_FALSE(EvdevOfVirtualKey(0x00));
  EXPECT_FALSE(EvdevOfVirtualKey(0x11));
  EXPECT_FALSE(VirtualKeyOfXKeycode(3));  // below the first X keycode
  EXPECT_FALSE(VirtualKeyOfEvdev(KEY_RESERVED));
}

}  // namespace
}  // namespace j6
