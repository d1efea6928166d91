// The keyboard's tables put into words: what each matrix position sends, with the macro and combination
// blocks it refers to spelled out, so a person (or a test) can see what a key does. j6ctl shows a real
// keyboard's tables this way, the emulator its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/device_tables.h"

namespace j6 {

// What a keyboard holds that its key table refers to.
struct KeyboardContents {
  const KeyTable& keyTable;
  std::span<const MacroBlock> macros;              // by macro number
  std::span<const CombinationBlock> combinations;  // numbers 1, 2, ...
  uint8_t rateCode = 0;
};

// One line per position 0..151, e.g. " 10  key A (0x04)", "116  consumer Play/Pause (0x00CD)",
// " 59  macro 0: loop 1; A down 100 ms, A up 50 ms", then the report-rate code.
std::string DescribeKeyboard(const KeyboardContents& tables);

// The words for one entry (no position), as in the lines above.
std::string DescribeEntry(const KeyboardContents& tables, const KeyEntry& entry);

}  // namespace j6
