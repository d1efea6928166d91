#include "core/combination_slots.h"

namespace j6 {

SlotAcquisition CCombinationSlots::AcquireCombinationSlot(const CombinationBlock& block,
                                                          IKeyboardWriter& writer) {
  SlotAcquisition found;
  for (int s = 0; s < kCombinationNumbers; ++s) {
    CombinationSlot& slot = m_slots[s];
    if (slot.inUse) {
      if (slot.block == block) found = {s + 1, true};
    } else {
      writer.WriteCombination(s + 1, CombinationBlock{});
      slot = {};
    }
  }
  if (found.existed) return found;

  for (int s = 0; s < kCombinationNumbers; ++s) {
    if (!m_slots[s].inUse) {
      m_slots[s] = {true, block, s + 1};
      return {s + 1, false};
    }
  }
  return {};
}

void CCombinationSlots::ReleaseAllCombinationSlots(IKeyboardWriter& writer) {
  m_slots = {};
  for (int number = 1; number <= kCombinationNumbers; ++number) {
    writer.WriteCombination(number, CombinationBlock{});
  }
}

void CCombinationSlots::RecoverCombinationSlots(const KeyTable& keyTable, IKeyboardWriter& writer) {
  for (int p = 0; p < kKeyTablePositions; ++p) {
    const KeyEntry e = ReadKeyEntry(keyTable, p);
    const int number = e[2];
    if (e[0] != kKindCombination || e[1] != 0 || e[3] != kCombinationEntryLength) continue;
    if (number < 1 || number > kCombinationNumbers) continue;
    CombinationBlock block{};
    if (writer.ReadCombination(number, block)) m_slots[number - 1] = {true, block, number};
  }
}

void CCombinationSlots::ReleaseSlotNumbered(int number) {
  for (CombinationSlot& slot : m_slots) {
    if (slot.number == number) {
      slot = {};
      return;
    }
  }
}

}  // namespace j6
