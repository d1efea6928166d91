// The keyboard requests the translation needs, so it can run without a keyboard: the service's device link
// implements them with vendor requests, tests with a recorder.
#pragma once

#include <map>
#include <vector>

#include "core/device_tables.h"

namespace j6 {

class IKeyboardWriter {
 public:
  virtual ~IKeyboardWriter() = default;
  // Each returns true when the keyboard took (or gave) the block. The translation goes on either way.
  virtual bool WriteMacro(int number, const MacroBlock& block) = 0;
  virtual bool WriteCombination(int number, const CombinationBlock& block) = 0;
  virtual bool ReadCombination(int number, CombinationBlock& block) = 0;
};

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
