#include "core/device_encoding.h"
#include "tests/support/doubles/recording_keyboard_writer.h"

#include <gtest/gtest.h>

#include <memory>

namespace j6 {
namespace {

using Request = RecordingKeyboardWriter::Request;
using Kind = RecordingKeyboardWriter::Kind;

tagMacroInfo MacroWith(int32_t loopCount, std::initializer_list<MacroEvent> events) {
  tagMacroInfo info;
  info.loopCount = loopCount;
  for (const MacroEvent& e : events) info.events[info.eventCount++] = e;
  return info;
}

TEST(DeviceEncoding, EmptyMacroWithLoopCountZeroPlaysOnce) {
  MacroBlock expected{};
  expected[1] = 0x01;
  EXPECT_EQ(BuildMacroBlock(MacroWith(0, {})), expected);
}

TEST(DeviceEncoding, LoopCountIsTheLow16BitsHighByteFirst) {
  const std::pair<int32_t, std::array<uint8_t, 2>> cases[] = {
      {1, {0x00, 0x01}},       {200, {0x00, 0xC8}},     {0x0203, {0x02, 0x03}},
      {0x10203, {0x02, 0x03}}, {0x10000, {0x00, 0x01}},  // low half zero plays once
      {-1, {0xFF, 0xFF}},
  };
  for (const auto& [loops, bytes] : cases) {
    const MacroBlock block = BuildMacroBlock(MacroWith(loops, {}));
    EXPECT_EQ(block[0], bytes[0]) << loops;
    EXPECT_EQ(block[1], bytes[1]) << loops;
  }
}

TEST(DeviceEncoding, EventBytesKeepTheReleaseBitWhateverTheDelay) {
  struct Case {
    int32_t delay;
    uint8_t direction;
    uint8_t expected;
  };
  const Case cases[] = {
      {0, 0, 0x00},
      {49, 0, 0x00},
      {50, 0, 0x01},
      {120, 1, 0x82},
      {6349, 1, 0xFE},  // the longest delay set by hand, key up
      {6349, 0, 0x7E},
      {6350, 0, 0x7F},
      {6399, 1, 0xFF},
      // Recorded delays can be longer: they are held at the longest step instead of wrapping into the
      // release bit (6400 / 50 = 128 would read as "key up, no delay").
      {6400, 0, 0x7F},
      {6400, 1, 0xFF},
      {100000, 0, 0x7F},
      {INT32_MAX, 0, 0x7F},
      {-100, 0, 0x00},
      {-100, 1, 0x80},
      {INT32_MIN, 0, 0x00},
  };
  for (const Case& c : cases) {
    const MacroBlock block = BuildMacroBlock(MacroWith(1, {{0x41, c.direction, c.delay}}));
    EXPECT_EQ(block[2], c.expected) << c.delay << " ms, direction " << int{c.direction};
    EXPECT_EQ(block[3], 0x04);
  }
}

TEST(DeviceEncoding, EventKeysBecomeUsages) {
  const MacroBlock block =
      BuildMacroBlock(MacroWith(1, {{0xA0, 0, 0}, {0x0D, 0, 0}, {0xC2, 0, 0}, {0xDA, 1, 0}, {0xA0, 1, 0}}));
  const uint8_t expected[] = {0x00, 0x01, 0x00, 0xE1, 0x00, 0x28, 0x00, 0x00, 0x80, 0x58, 0x80, 0xE1};
  for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(block[i], expected[i]) << i;
  for (size_t i = sizeof expected; i < kMacroBlockSize; ++i) EXPECT_EQ(block[i], 0) << i;
}

TEST(DeviceEncoding, NinetyFiveEventsFillTheBlockAndMoreAreLeftOut) {
  tagMacroInfo info = MacroWith(1, {});
  for (int e = 0; e < kMacroEventCapacity; ++e) {
    info.events[e] = {static_cast<uint8_t>(e == 95 ? 0x5A : 0x41), 1, 100};
  }
  info.eventCount = 95;
  const MacroBlock full = BuildMacroBlock(info);
  EXPECT_EQ(full[190], 0x82);
  EXPECT_EQ(full[191], 0x04);  // the last byte of the block holds event 95's key

  for (uint16_t count : {96, 97, 0xFFFF}) {
    info.eventCount = count;
    EXPECT_EQ(BuildMacroBlock(info), full) << count;
  }
}

TEST(DeviceEncoding, MacroRecordIsStoredAsNumberIndexPlusOne) {
  auto settings = std::make_unique<MacroSettingBytes>();
  WriteMacroInfo(*settings, 0, MacroWith(2, {{0x41, 0, 0}}));
  WriteMacroInfo(*settings, 10, MacroWith(3, {{0x42, 1, 50}}));
  WriteMacroCount(*settings, 11);

  RecordingKeyboardWriter writer;
  EXPECT_TRUE(EncodeMacro(*settings, 0, writer));
  EXPECT_TRUE(EncodeMacro(*settings, 10, writer));
  EXPECT_FALSE(EncodeMacro(*settings, -1, writer));
  EXPECT_FALSE(EncodeMacro(*settings, kMacroRecordCount, writer));
  ASSERT_EQ(writer.requests.size(), 2u);

  const MacroBlock first = BuildMacroBlock(MacroWith(2, {{0x41, 0, 0}}));
  const MacroBlock eleventh = BuildMacroBlock(MacroWith(3, {{0x42, 1, 50}}));
  EXPECT_EQ(writer.requests[0], (Request{Kind::WriteMacro, 1, {first.begin(), first.end()}}));
  EXPECT_EQ(writer.requests[1], (Request{Kind::WriteMacro, 11, {eleventh.begin(), eleventh.end()}}));

  writer.failWrites = true;
  EXPECT_FALSE(EncodeMacro(*settings, 0, writer));
}

TEST(DeviceEncoding, CombinationBlockHoldsUsagesAtOddBytes) {
  const std::pair<std::array<uint8_t, 4>, CombinationBlock> cases[] = {
      {{0xA2, 0xA0, 0x1B, 0x00}, {0, 0xE0, 0, 0xE1, 0, 0x29, 0, 0}},
      {{0x5B, 0x4C, 0x00, 0x00}, {0, 0xE3, 0, 0x0F, 0, 0, 0, 0}},
      {{0xA4, 0xA5, 0xDA, 0x2E}, {0, 0xE2, 0, 0xE6, 0, 0x58, 0, 0x4C}},
      {{0xC2, 0xC3, 0x41, 0xC1}, {0, 0x00, 0, 0x00, 0, 0x04, 0, 0xFF}},
  };
  for (const auto& [keys, block] : cases) {
    tagCombKey comb;
    comb.keys = keys;
    EXPECT_EQ(EncodeCombination(comb), block);
  }
}

TEST(DeviceEncoding, ClearAllMacrosWritesElevenEmptyBlocks) {
  RecordingKeyboardWriter writer;
  ClearAllMacros(writer);
  ASSERT_EQ(writer.requests.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(writer.requests[i],
              (Request{Kind::WriteMacro, i + 1, std::vector<uint8_t>(kMacroBlockSize, 0)}));
  }
}

}  // namespace
}  // namespace j6
