// The keyboard requests the translation needs, so it can run without a keyboard: the service's device link
// implements them with vendor requests, tests with a recorder.
#pragma once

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

}  // namespace j6
