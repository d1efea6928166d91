#include "core/settings_record.h"

#include <gtest/gtest.h>

#include <memory>

namespace j6 {
namespace {

TEST(SettingsRecord, KeyAssignmentIsThreeLittleEndianWords) {
  KeySettingBytes bytes{};
  WriteKeyAssignment(bytes, 91, {0x41, TypeMacro, 0x01020304});
  const uint8_t* p = bytes.data() + 91 * 12;
  EXPECT_EQ(p[0], 0x41);
  EXPECT_EQ(p[4], 4);
  EXPECT_EQ(p[8], 0x04);
  EXPECT_EQ(p[11], 0x01);
  EXPECT_EQ(ReadKeyAssignment(bytes, 91), (KeyAssignment{0x41, TypeMacro, 0x01020304}));
}

TEST(SettingsRecord, MacroRecordFieldsLandAtTheirOffsets) {
  auto bytes = std::make_unique<MacroSettingBytes>();
  bytes->fill(0xEE);
  tagMacroInfo info;
  info.delaysRecorded = 1;
  info.loopCount = 200;
  info.eventCount = 2;
  info.events[0] = {0x41, 0, 6349};
  info.events[95] = {0x42, 1, -1};
  SetNameText(info.name, u"Macro \u00e9");
  WriteMacroInfo(*bytes, 99, info);
  WriteMacroCount(*bytes, 11);

  const uint8_t* p = bytes->data() + 99 * 1304;
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[8], 200);
  EXPECT_EQ(p[12], 2);
  EXPECT_EQ(p[14], 0);  // the two padding bytes are written as zero
  EXPECT_EQ(p[16], 0x41);
  EXPECT_EQ(p[20] | (p[21] << 8), 6349);
  EXPECT_EQ(p[16 + 95 * 8], 0x42);
  EXPECT_EQ(p[16 + 95 * 8 + 1], 1);
  EXPECT_EQ(p[784], 'M');
  EXPECT_EQ(p[784 + 12], 0xE9);
  EXPECT_EQ(bytes->at(130400), 11);
  EXPECT_EQ(ReadMacroInfo(*bytes, 99), info);
  EXPECT_EQ(ReadMacroCount(*bytes), 11u);
  EXPECT_EQ(NameText(ReadMacroInfo(*bytes, 99).name), u"Macro \u00e9");
}

TEST(SettingsRecord, CombinationRecordAndCount) {
  auto bytes = std::make_unique<CombSettingBytes>();
  tagCombKey comb;
  comb.keys = {0xA2, 0xA0, 0x41, 0};
  SetNameText(comb.name, std::u16string(300, u'x'));  // cut to fit, terminator kept
  WriteCombKey(*bytes, 1, comb);
  WriteCombCount(*bytes, 2);
  EXPECT_EQ(bytes->at(524), 0xA2);
  EXPECT_EQ(bytes->at(524 + 4), 'x');
  EXPECT_EQ(bytes->at(524 + 4 + 259 * 2), 0);
  EXPECT_EQ(NameText(ReadCombKey(*bytes, 1).name).size(), 259u);
  EXPECT_EQ(ReadCombCount(*bytes), 2u);
}

}  // namespace
}  // namespace j6
