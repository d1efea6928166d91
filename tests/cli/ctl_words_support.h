// What the tests of j6ctl's words share: the shipped key layout with the names j6ctl gives its keys, and
// what a keyboard entry means independent of where its blocks happen to be stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/key_names.h"
#include "core/device_tables.h"
#include "core/key_layout.h"
#include "emulator/keyboard_state.h"

namespace j6::cli {

// The layout beside the built programs and its key names, loaded once for the test program.
class KeyNamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (s_names != nullptr) return;
    s_layout = new KeyLayout;
    ASSERT_EQ(LoadKeyLayout(*s_layout, std::getenv("J6_BIN_DIR")).count, kKeyCount);
    s_names = new KeyNames(*s_layout);
  }
  inline static KeyLayout* s_layout = nullptr;
  inline static KeyNames* s_names = nullptr;
};

// What an entry does, with a combination entry's block in place of its block number (which depends on
// the order the blocks were taken in).
inline std::vector<uint8_t> Meaning(const emulator::KeyboardState& state, int position) {
  const KeyEntry entry = ReadKeyEntry(state.keyTable, position);
  std::vector<uint8_t> meaning(entry.begin(), entry.end());
  if (entry[0] == kKindCombination && entry[2] >= 1 && entry[2] <= kCombinationNumbers) {
    meaning[2] = 0;
    const CombinationBlock& block = state.combinations[static_cast<size_t>(entry[2] - 1)];
    meaning.insert(meaning.end(), block.begin(), block.end());
  }
  return meaning;
}

}  // namespace j6::cli
