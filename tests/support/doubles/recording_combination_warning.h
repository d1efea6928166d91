// A combination warning that shows nothing and records for whom it was raised.
#pragma once

#include <vector>

#include "service/combination_warning.h"

namespace j6 {

class RecordingCombinationWarning final : public ICombinationWarning {
 public:
  void ShowModal(WarningOwner owner) override { shown.push_back(owner); }
  std::vector<WarningOwner> shown;
};

}  // namespace j6
