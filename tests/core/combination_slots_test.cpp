#include "core/combination_slots.h"
#include "tests/support/doubles/recording_keyboard_writer.h"

#include <gtest/gtest.h>

namespace j6 {
namespace {

using Request = RecordingKeyboardWriter::Request;
using Kind = RecordingKeyboardWriter::Kind;

CombinationBlock Block(uint8_t key) {
  return {0, 0xE0, 0, key, 0, 0, 0, 0};
}

std::vector<Request> ZeroWrites(int first, int last) {
  std::vector<Request> requests;
  for (int n = first; n <= last; ++n)
    requests.push_back({Kind::WriteCombination, n, std::vector<uint8_t>(8, 0)});
  return requests;
}

TEST(CombinationSlots, AcquireClearsEveryFreeNumberAndTakesTheFirst) {
  CCombinationSlots slots;
  RecordingKeyboardWriter writer;
  EXPECT_EQ(slots.AcquireCombinationSlot(Block(0x04), writer), (SlotAcquisition{1, false}));
  EXPECT_EQ(writer.requests, ZeroWrites(1, 8));  // the block itself is the caller's to write
  EXPECT_EQ(slots.Slots()[0], (CombinationSlot{true, Block(0x04), 1}));

  writer.requests.clear();
  EXPECT_EQ(slots.AcquireCombinationSlot(Block(0x05), writer), (SlotAcquisition{2, false}));
  EXPECT_EQ(writer.requests, ZeroWrites(2, 8));

  writer.requests.clear();
  EXPECT_EQ(slots.AcquireCombinationSlot(Block(0x04), writer), (SlotAcquisition{1, true}));
  EXPECT_EQ(writer.requests, ZeroWrites(3, 8));
}

TEST(CombinationSlots, NoSlotWhenEightOtherBlocksAreHeld) {
  CCombinationSlots slots;
  RecordingKeyboardWriter writer;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(slots.AcquireCombinationSlot(Block(static_cast<uint8_t>(0x04 + i)), writer),
              (SlotAcquisition{i + 1, false}));
  }
  writer.requests.clear();
  EXPECT_EQ(slots.AcquireCombinationSlot(Block(0x20), writer), (SlotAcquisition{-1, false}));
  EXPECT_TRUE(writer.requests.empty());
  EXPECT_EQ(slots.AcquireCombinationSlot(Block(0x0B), writer), (SlotAcquisition{8, true}));
}

TEST(CombinationSlots, ReleaseAllEmptiesTheTableAndTheKeyboard) {
  CCombinationSlots slots;
  RecordingKeyboardWriter writer;
  slots.AcquireCombinationSlot(Block(0x04), writer);
  writer.requests.clear();
  slots.ReleaseAllCombinationSlots(writer);
  EXPECT_EQ(writer.requests, ZeroWrites(1, 8));
  for (const CombinationSlot& slot : slots.Slots()) EXPECT_EQ(slot, CombinationSlot{});
}

TEST(CombinationSlots, RecoverTakesOverTheBlocksTheKeyTableNames) {
  KeyTable table{};
  WriteKeyEntry(table, 10, {0x23, 0, 3, 8});
  WriteKeyEntry(table, 11, {0x23, 0, 9, 8});  // no such number
  WriteKeyEntry(table, 12, {0x23, 1, 4, 8});  // not a combination entry
  WriteKeyEntry(table, 13, {0x23, 0, 5, 7});  // not a combination entry
  WriteKeyEntry(table, 14, {0x23, 0, 6, 8});  // the keyboard will not give this one
  WriteKeyEntry(table, 15, {0x23, 0, 0, 8});

  RecordingKeyboardWriter writer;
  for (int n = 1; n <= 9; ++n) {
    if (n != 6) writer.combinations[n] = Block(static_cast<uint8_t>(0x10 + n));
  }
  CCombinationSlots slots;
  RecordingKeyboardWriter other;
  for (int i = 0; i < 8; ++i) slots.AcquireCombinationSlot(Block(static_cast<uint8_t>(0x30 + i)), other);

  slots.RecoverCombinationSlots(table, writer);
  ASSERT_EQ(writer.requests.size(), 2u);
  EXPECT_EQ(writer.requests[0].number, 3);
  EXPECT_EQ(writer.requests[1], (Request{Kind::ReadCombination, 6, {}}));
  for (int s = 0; s < 8; ++s) {
    const CombinationBlock expected = Block(static_cast<uint8_t>(s == 2 ? 0x13 : 0x30 + s));
    EXPECT_EQ(slots.Slots()[s], (CombinationSlot{true, expected, s + 1})) << s;
  }
}

TEST(CombinationSlots, TheLastEqualSlotWins) {
  KeyTable table{};
  WriteKeyEntry(table, 20, {0x23, 0, 2, 8});
  WriteKeyEntry(table, 21, {0x23, 0, 5, 8});
  RecordingKeyboardWriter writer;
  writer.combinations[2] = Block(0x04);
  writer.combinations[5] = Block(0x04);
  CCombinationSlots slots;
  slots.RecoverCombinationSlots(table, writer);
  EXPECT_EQ(slots.AcquireCombinationSlot(Block(0x04), writer), (SlotAcquisition{5, true}));
}

TEST(CombinationSlots, ReleaseSlotNumberedFreesOnlyTheFirstMatch) {
  CCombinationSlots slots;
  RecordingKeyboardWriter writer;
  slots.AcquireCombinationSlot(Block(0x04), writer);
  slots.AcquireCombinationSlot(Block(0x05), writer);
  slots.ReleaseSlotNumbered(2);
  EXPECT_EQ(slots.Slots()[1], CombinationSlot{});
  EXPECT_TRUE(slots.Slots()[0].inUse);
  EXPECT_EQ(slots.AcquireCombinationSlot(Block(0x06), writer), (SlotAcquisition{2, false}));
}

}  // namespace
}  // namespace j6
