// The keyboard's tables put into words: what each matrix position sends, with the macro and combination
// blocks it refers to spelled out, so a person (or a test) can see what a key does.
#pragma once

#include <string>

#include "emulator/keyboard_state.h"

namespace j6::emulator {

// One line per position 0..151, e.g. " 10  key A (0x04)", "116  consumer Play/Pause (0x00CD)",
// " 59  macro 0: loop 1; A down 100 ms, A up 50 ms", then the report-rate code.
std::string DescribeKeyboard(const KeyboardState& state);

// The words for one entry (no position), as in the lines above.
std::string DescribeEntry(const KeyboardState& state, const KeyEntry& entry);

}  // namespace j6::emulator
