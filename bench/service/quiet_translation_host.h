// For benchmarks that work an apply out without a service around it: nothing to warn about and nobody
// to tell.
#pragma once

#include "core/settings_translator.h"

namespace j6::bench {

class QuietTranslationHost final : public ITranslationHost {
 public:
  void ShowCombinationWarning(WarningOwner) override {}
  void PostAssignmentReset(uint32_t) override {}
};

}  // namespace j6::bench
