// Turns macro and combination records of the settings into the keyboard's macro and combination blocks.
#pragma once

#include "core/device_tables.h"
#include "core/keyboard_writer.h"
#include "core/settings_record.h"

namespace j6 {

// The keyboard's block for one macro record. Delays are kept in 50 ms steps in seven bits, so anything
// from 6350 ms on is held at the longest step rather than spilling into the key-release bit (and a
// negative delay counts as none); events past the 95 the block holds are left out.
MacroBlock BuildMacroBlock(const tagMacroInfo& info);

// Builds the block of `MacroSetting` record `recordIndex` and writes it as macro number recordIndex + 1.
// Returns false, writing nothing, for an index outside the records, and the writer's answer otherwise.
bool EncodeMacro(const MacroSettingBytes& macroSetting, int recordIndex, IKeyboardWriter& writer);

// The combination block of the record's four key codes.
CombinationBlock EncodeCombination(const tagCombKey& comb);

// Writes an empty block to every macro number the service uses.
void ClearAllMacros(IKeyboardWriter& writer);

}  // namespace j6
