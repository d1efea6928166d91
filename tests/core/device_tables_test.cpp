#include "core/device_tables.h"

#include <gtest/gtest.h>

#include <set>

namespace j6 {
namespace {

KeyEntry Entry(int position) {
  return ReadKeyEntry(FactoryKeyTable(), position);
}

TEST(DeviceTables, FactoryTableLandmarks) {
  struct Case {
    int position;
    KeyEntry entry;
  };
  const Case cases[] = {
      {0, {0x00, 0x48, 0x00, 0x00}},   {1, {0x07, 0x01, 0x00, 0x00}},   {2, {0x00, 0x00, 0x00, 0x00}},
      {3, {0x07, 0x02, 0x00, 0x00}},   {5, {0x07, 0x04, 0x00, 0x00}},   {10, {0x00, 0x04, 0x00, 0x00}},
      {59, {0x53, 0x00, 0x00, 0xC0}},  {73, {0x53, 0x00, 0x01, 0xC0}},  {74, {0x00, 0x00, 0x00, 0x00}},
      {116, {0x04, 0x00, 0x00, 0xCD}}, {127, {0x04, 0x00, 0x01, 0x83}}, {137, {0x04, 0x00, 0x02, 0x2A}},
      {146, {0x53, 0x00, 0x09, 0xC0}}, {147, {0x70, 0xFF, 0x00, 0x00}}, {148, {0x0D, 0x02, 0x00, 0x00}},
      {149, {0x0D, 0x03, 0x00, 0x00}}, {150, {0x0D, 0x00, 0x00, 0x00}}, {151, {0x0D, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entry(c.position), c.entry) << "position " << c.position;
}

TEST(DeviceTables, FactoryTableKinds) {
  std::set<int> macroNumbers;
  std::set<uint16_t> consumerUsages;
  for (int p = 0; p < kKeyTablePositions; ++p) {
    const KeyEntry e = Entry(p);
    switch (e[0]) {
      case kKindKey:
        EXPECT_EQ(e[2] | e[3], 0) << p;
        break;
      case kKindMacro:
        EXPECT_EQ(e[3], 0xC0) << p;
        macroNumbers.insert(e[2]);
        break;
      case kKindConsumer:
        consumerUsages.insert(static_cast<uint16_t>(e[2] << 8 | e[3]));
        break;
      case kKindFactory07:
        EXPECT_TRUE(p == 1 || p == 3 || p == 5) << p;
        break;
      case kKindFactory0D:
        EXPECT_GE(p, 148) << p;
        break;
      case kKindMarker:
        EXPECT_EQ(p, kMarkerPosition);
        break;
      default:
        ADD_FAILURE() << "unexpected kind at " << p;
    }
  }
  EXPECT_EQ(macroNumbers, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Every media function the translation can produce has its own key out of the box, and no other.
  std::set<uint16_t> media;
  for (uint32_t v = 0; v <= 17; ++v) media.insert(MediaConsumerUsage(v));
  EXPECT_EQ(consumerUsages, media);
}

TEST(DeviceTables, BuildFactoryTableRebuildsTheMapWithTheLowestPosition) {
  KeyTable factory{};
  factory.fill(0xAB);
  CPositionMap map;
  EXPECT_EQ(map.Find(0x00), std::nullopt);
  BuildFactoryTable(factory, map);
  EXPECT_EQ(factory, FactoryKeyTable());
  const std::pair<uint8_t, int> cases[] = {
      {0x00, 2}, {0x01, 1}, {0x02, 3}, {0x03, 149}, {0x04, 5}, {0xFF, 147}, {0x48, 0}, {0xE7, 138},
  };
  for (auto [value, position] : cases) EXPECT_EQ(map.Find(value), position) << int{value};
  EXPECT_EQ(map.Find(0x66), std::nullopt);
  EXPECT_EQ(map.Find(0x83), std::nullopt);
}

TEST(DeviceTables, UsageTableFirstMatchWins) {
  const std::pair<uint32_t, uint8_t> cases[] = {
      {0xC1, 0xFF}, {0xC4, 0x00}, {0x00, 0x00}, {0xAD, 0xE2},  {0xB5, 0x83}, {0x41, 0x04}, {0x5A, 0x1D},
      {0x31, 0x1E}, {0x30, 0x27}, {0x0D, 0x28}, {0x20, 0x2C},  {0xDC, 0x31}, {0xBA, 0x33}, {0xBF, 0x38},
      {0x14, 0x39}, {0x70, 0x3A}, {0x7B, 0x45}, {0x13, 0x48},  {0x22, 0x4E}, {0x26, 0x52}, {0x6B, 0x57},
      {0xDA, 0x58}, {0x69, 0x61}, {0x60, 0x62}, {0x6E, 0x63},  {0x5D, 0x65}, {0xA2, 0xE0}, {0x5C, 0xE7},
      {0xC2, 0x00}, {0xC3, 0x00}, {0xAE, 0x00}, {0x141, 0x00},
  };
  for (auto [key, usage] : cases) EXPECT_EQ(UsageOfKey(key), usage) << std::hex << key;
}

TEST(DeviceTables, PositionOfKey) {
  const std::pair<uint32_t, int> cases[] = {
      {0x41, 10},   // never 5, the factory-only entry sharing A's usage
      {0xAD, 134},  // never 75, left Alt, which shares mute's usage
      {0xB5, 127}, {0xAE, 123}, {0xAF, 124}, {0xC4, 150}, {0xC3, 148}, {0xC1, 147},  // the marker
      {0x42, 37},  {0x0D, 84},  {0xDA, 114}, {0xA2, 6},   {0x5C, 138}, {0x13, 0},
      {0x00, 2},   {0xC2, 2},  // codes without a usage land on the empty entry
  };
  for (auto [key, position] : cases) EXPECT_EQ(PositionOfKey(key), position) << std::hex << key;

  // Against a map that lacks the usage, a key has no position.
  const CPositionMap empty = CPositionMap::FromTable(KeyTable{});
  EXPECT_EQ(PositionOfKey(empty, 0x42), std::nullopt);
  EXPECT_EQ(PositionOfKey(empty, 0x41), 10);
}

TEST(DeviceTables, FactoryOnlyEntriesAreReachedOnlyByTheirOwnKeys) {
  for (uint32_t key = 0; key < 256; ++key) {
    const std::optional<int> p = PositionOfKey(key);
    ASSERT_TRUE(p.has_value()) << key;
    const int kind = Entry(*p)[0];
    if (kind == kKindFactory07 || kind == kKindFactory0D) {
      EXPECT_TRUE((key == 0xC3 && *p == 148) || (key == 0xC4 && *p == 150)) << std::hex << key;
    }
  }
}

TEST(DeviceTables, FunctionBlocks) {
  EXPECT_EQ(BaseFunctionBlock(9), (CombinationBlock{0, 0xE2, 0, 0x2B, 0, 0, 0, 0}));
  EXPECT_EQ(BaseFunctionBlock(10), (CombinationBlock{0, 0xE2, 0, 0x3D, 0, 0, 0, 0}));
  EXPECT_EQ(BaseFunctionBlock(11), (CombinationBlock{0, 0xE3, 0, 0x0F, 0, 0, 0, 0}));
  EXPECT_EQ(BaseFunctionBlock(12), (CombinationBlock{0, 0xE3, 0, 0x15, 0, 0, 0, 0}));
  EXPECT_EQ(BaseFunctionBlock(13), (CombinationBlock{0, 0xE3, 0, 0x07, 0, 0, 0, 0}));
  for (uint32_t v : {0u, 8u, 14u, 0xFFFFFFFFu}) EXPECT_EQ(BaseFunctionBlock(v), CombinationBlock{}) << v;

  const uint8_t editKeys[] = {0x1B, 0x06, 0x19, 0x04, 0x09, 0x11, 0x13, 0x16, 0x1D};
  for (uint32_t v = 0; v < 9; ++v) {
    EXPECT_EQ(EditShortcutBlock(v), (CombinationBlock{0, 0xE0, 0, editKeys[v], 0, 0, 0, 0})) << v;
  }
  EXPECT_EQ(EditShortcutBlock(9), CombinationBlock{});

  EXPECT_EQ(MediaConsumerUsage(0), 0x0183);
  EXPECT_EQ(MediaConsumerUsage(12), 0x022A);
  EXPECT_EQ(MediaConsumerUsage(17), 0x0192);
  EXPECT_EQ(MediaConsumerUsage(18), 0);
}

}  // namespace
}  // namespace j6
