#include "core/key_table_description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace j6 {
namespace {

// The tables of a keyboard out of the box: the factory key table, empty blocks, report-rate code 8.
struct FactoryTables {
  KeyTable keyTable = FactoryKeyTable();
  std::array<MacroBlock, 256> macros{};
  std::array<CombinationBlock, kCombinationNumbers> combinations{};
  KeyboardContents View() const { return {keyTable, macros, combinations, 8}; }
};

TEST(KeyTableDescription, SaysWhatEveryKindOfEntrySends) {
  FactoryTables state;
  state.combinations[2] = {0, 0xE0, 0, 0x06, 0, 0, 0, 0};
  state.macros[1] = {};
  state.macros[1][0] = 0;
  state.macros[1][1] = 2;  // loop twice
  state.macros[1][2] = 2;  // A down, 100 ms
  state.macros[1][3] = 0x04;
  state.macros[1][4] = 0xFF;  // A up, 127 * 50 ms
  state.macros[1][5] = 0x04;
  struct Case {
    KeyEntry entry;
    const char* words;
  };
  const Case cases[] = {
      {{0x00, 0x04, 0, 0}, "key A (0x04)"},
      {{0x00, 0xE7, 0, 0}, "key Right GUI (0xE7)"},
      {{0x00, 0xFF, 0, 0}, "key usage 0xFF"},
      {{0x00, 0, 0, 0}, "no function"},
      {{0x02, 0, 1, 1}, "mouse left button, double click"},
      {{0x02, 0, 4, 0}, "mouse middle button"},
      {{0x02, 0, 16, 0}, "mouse side button 2"},
      {{0x02, 0, 3, 0}, "mouse button code 3"},
      {{0x04, 0, 0x02, 0x2A}, "consumer AC Bookmarks (0x022A)"},
      {{0x04, 0, 0x01, 0x23}, "consumer usage 0x0123"},
      {{0x23, 0, 3, 8}, "combination 3: Left Control (0xE0) + C (0x06)"},
      {{0x23, 0, 4, 8}, "combination 4: empty"},
      {{0x23, 0, 9, 8}, "combination 9 (no such block)"},
      {{0x53, 0, 1, 0xC0}, "macro 1: loop 2; A (0x04) down 100 ms, A (0x04) up 6350 ms"},
      {{0x53, 0, 200, 0xC0}, "macro 200: empty"},
      {{0x70, 0xFF, 0, 0}, "marker"},
      {{0x07, 2, 0, 0}, "factory function 07 02 00 00"},
      {{0x0D, 3, 0, 0}, "factory function 0D 03 00 00"},
      {{0x99, 1, 2, 3}, "unknown entry 99 01 02 03"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeEntry(state.View(), c.entry), c.words);
}

TEST(KeyTableDescription, ListsEveryPositionOfTheTable) {
  const std::string text = DescribeKeyboard(FactoryTables().View());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 153);
  EXPECT_TRUE(
      text.starts_with("  0  key Pause (0x48)\n  1  factory function 07 01 00 00\n  2  no function\n"));
  EXPECT_NE(text.find("\n116  consumer Play/Pause (0x00CD)\n"), std::string::npos);
  EXPECT_NE(text.find("\n 59  macro 0: empty\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n151  factory function 0D 01 00 00\nreport rate code 8\n"));
}

}  // namespace
}  // namespace j6
