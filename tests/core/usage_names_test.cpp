#include "core/usage_names.h"

#include <gtest/gtest.h>

#include "core/device_tables.h"

namespace j6 {
namespace {

TEST(UsageNames, KeyboardAndConsumer) {
  const std::pair<uint8_t, std::string_view> cases[] = {
      {0x04, "A"},
      {0x27, "0"},
      {0x28, "Enter"},
      {0x58, "Keypad Enter"},
      {0x63, "Keypad ."},
      {0x65, "Application"},
      {0x85, "Keypad Comma"},
      {0x87, "International1"},
      {0x8B, "International5"},
      {0x90, "LANG1"},
      {0x91, "LANG2"},
      {0xA4, "ExSel"},
      {0xE0, "Left Control"},
      {0xE7, "Right GUI"},
      {0xA5, ""},
      {0xFF, ""},
  };
  for (auto [usage, name] : cases) EXPECT_EQ(KeyboardUsageName(usage), name) << int{usage};
  EXPECT_EQ(ConsumerUsageName(0x00CD), "Play/Pause");
  EXPECT_EQ(ConsumerUsageName(0x022A), "AC Bookmarks");
  EXPECT_EQ(ConsumerUsageName(0x0001), "");
  // Every consumer usage of the factory table has a name.
  for (int p = 0; p < kKeyTablePositions; ++p) {
    const KeyEntry e = ReadKeyEntry(FactoryKeyTable(), p);
    if (e[0] != kKindConsumer) continue;
    EXPECT_FALSE(ConsumerUsageName(static_cast<uint16_t>(e[2] << 8 | e[3])).empty()) << p;
  }
}

}  // namespace
}  // namespace j6
