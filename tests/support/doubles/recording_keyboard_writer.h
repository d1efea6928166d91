// A keyboard writer without a keyboard: it records the requests and answers reads from what it holds.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/keyboard_writer.h"

namespace j6 {

// Keeps every request in order and answers reads from the combination blocks written so far (or put in
// `combinations` beforehand). A read of a number it does not hold fails.
class RecordingKeyboardWriter final : public IKeyboardWriter {
 public:
  enum class Kind { WriteMacro, WriteCombination, ReadCombination };
  struct Request {
    Kind kind;
    int number;
    std::vector<uint8_t> bytes;  // the block written or read; empty for a failed read
    bool operator==(const Request&) const = default;
  };

  bool WriteMacro(int number, const MacroBlock& block) override {
    requests.push_back({Kind::WriteMacro, number, {block.begin(), block.end()}});
    return !failWrites;
  }

  bool WriteCombination(int number, const CombinationBlock& block) override {
    requests.push_back({Kind::WriteCombination, number, {block.begin(), block.end()}});
    if (failWrites) return false;
    combinations[number] = block;
    return true;
  }

  bool ReadCombination(int number, CombinationBlock& block) override {
    auto it = combinations.find(number);
    if (it == combinations.end()) {
      requests.push_back({Kind::ReadCombination, number, {}});
      return false;
    }
    block = it->second;
    requests.push_back({Kind::ReadCombination, number, {block.begin(), block.end()}});
    return true;
  }

  std::vector<Request> requests;
  std::map<int, CombinationBlock> combinations;
  bool failWrites = false;
};

}  // namespace j6
