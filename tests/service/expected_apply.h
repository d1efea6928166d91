// What an apply of stored settings leaves on the keyboard, worked out with the translation alone.
#pragma once

#include <algorithm>
#include <map>

#include "core/device_encoding.h"
#include "core/settings_translator.h"
#include "emulator/keyboard_state.h"

namespace j6::testing {

// The keyboard's tables after the apply: the key table and the last block written to each number.
struct AppliedTables {
  KeyTable keyTable{};
  std::map<int, CombinationBlock> combinations;
  std::map<int, MacroBlock> macros;
};

class SilentTranslationHost final : public ITranslationHost {
 public:
  void ShowCombinationWarning(WarningOwner) override {}
  void PostAssignmentReset(uint32_t) override {}
};

// The apply of `settings` on a keyboard whose table the service read as `start`.
inline AppliedTables ExpectedApply(SettingsImage settings, const KeyTable& start) {
  KeyboardTables tables;
  tables.keyTable = start;
  RecordingKeyboardWriter writer;
  SilentTranslationHost host;
  tables.combinationSlots.ReleaseAllCombinationSlots(writer);
  ClearAllMacros(writer);
  TranslateSettings(settings, tables, writer, host);
  AppliedTables expected;
  expected.keyTable = tables.keyTable;
  for (const auto& request : writer.requests) {
    if (request.kind == RecordingKeyboardWriter::Kind::WriteMacro) {
      std::copy(request.bytes.begin(), request.bytes.end(), expected.macros[request.number].begin());
    }
    if (request.kind == RecordingKeyboardWriter::Kind::WriteCombination) {
      std::copy(request.bytes.begin(), request.bytes.end(), expected.combinations[request.number].begin());
    }
  }
  return expected;
}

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
