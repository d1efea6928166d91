// What an apply of stored settings leaves on the keyboard, worked out with the translation alone (the
// same reckoning the write check of the service and of j6ctl uses).
#pragma once

#include "core/write_check.h"
#include "emulator/keyboard_state.h"

namespace j6::testing {

using AppliedTables = WrittenTables;
using j6::ExpectedApply;

// Whether an emulated keyboard's state holds what the apply leaves.
inline bool KeyboardHolds(const emulator::KeyboardState& state, const AppliedTables& expected) {
  if (state.keyTable != expected.keyTable) return false;
  for (const auto& [number, block] : expected.combinations) {
    if (state.combinations[static_cast<size_t>(number - 1)] != block) return false;
  }
  for (const auto& [number, block] : expected.macros) {
    if (state.macros[static_cast<size_t>(number)] != block) return false;
  }
  return true;
}

}  // namespace j6::testing
