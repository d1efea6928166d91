// The combination warning on a desktop: the skinned CCombWarnDlg, shown modally until the user or a
// WM_CLOSE to "CCombWarnDlg" ends it.
#pragma once

#include <string>

#include "service/combination_warning.h"

namespace j6 {

class CQtCombinationWarning final : public ICombinationWarning {
 public:
  explicit CQtCombinationWarning(std::string exeDir) : m_exeDir(std::move(exeDir)) {}
  void ShowModal(WarningOwner owner) override;

 private:
  std::string m_exeDir;
};

}  // namespace j6
