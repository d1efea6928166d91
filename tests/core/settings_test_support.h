// Layouts and key tables for the tests of the settings store and the key assignment table.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/key_layout.h"
#include "core/settings_record.h"

namespace j6::testing {

// 92 distinct, non-zero codes deliberately not in ascending order, as a real layout is not.
inline std::vector<uint8_t> ShuffledCodes() {
  std::vector<uint8_t> codes;
  for (int i = 0; i < kKeyCount; ++i) codes.push_back(static_cast<uint8_t>(i * 37 + 11));
  return codes;
}

inline KeyLayout LayoutOf(const std::vector<uint8_t>& codes) {
  KeyLayout layout{};
  for (size_t i = 0; i < codes.size() && i < layout.size(); ++i) layout[i].code = codes[i];
  return layout;
}

inline std::vector<KeyAssignment> EntriesOf(const KeySettingBytes& table) {
  std::vector<KeyAssignment> entries;
  for (int i = 0; i < kKeyCount; ++i) entries.push_back(ReadKeyAssignment(table, i));
  return entries;
}

}  // namespace j6::testing
