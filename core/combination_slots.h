// The service's record of which combination blocks the keyboard holds and what is in them, so that keys
// sharing a combination share one block and no more than the keyboard's eight are ever in use.
#pragma once

#include <array>

#include "core/device_tables.h"
#include "core/keyboard_writer.h"

namespace j6 {

struct CombinationSlot {
  bool inUse = false;
  CombinationBlock block{};
  int number = 0;  // the keyboard's combination number, slot index + 1 while in use
  bool operator==(const CombinationSlot&) const = default;
};

struct SlotAcquisition {
  int number = -1;       // 1..8, or -1 when every slot holds another block
  bool existed = false;  // an identical block was already in a slot (nothing needs writing)
  bool operator==(const SlotAcquisition&) const = default;
};

class CCombinationSlots {
 public:
  // A combination number for the block: the slot that already holds it, else the first free one. Every
  // free number is cleared on the keyboard on the way, so it never keeps a stale block.
  SlotAcquisition AcquireCombinationSlot(const CombinationBlock& block, IKeyboardWriter& writer);

  // Empties every slot and clears all combination numbers on the keyboard.
  void ReleaseAllCombinationSlots(IKeyboardWriter& writer);

  // Takes over the blocks a key table read from the keyboard refers to; slots it names none of keep what
  // they held, and so does a slot whose block cannot be read.
  void RecoverCombinationSlots(const KeyTable& keyTable, IKeyboardWriter& writer);

  // Frees the first slot holding combination number `number`; the keyboard's block is left alone.
  void ReleaseSlotNumbered(int number);

  const std::array<CombinationSlot, kCombinationNumbers>& Slots() const { return m_slots; }

 private:
  std::array<CombinationSlot, kCombinationNumbers> m_slots{};
};

}  // namespace j6
