// The combination warning ("CCombWarnDlg"), shown modally when a key needs a ninth distinct combination
// block. The skinned dialog is one implementation; the others serve tests and a service without a desktop.
#pragma once

#include "core/settings_translator.h"
#include "platform/log/log.h"

namespace j6 {

class ICombinationWarning {
 public:
  virtual ~ICombinationWarning() = default;
  // Returns once the user closed the warning.
  virtual void ShowModal(WarningOwner owner) = 0;
};

// Without a desktop nobody can close a window: the warning goes to the log and is over at once.
class LoggedCombinationWarning final : public ICombinationWarning {
 public:
  void ShowModal(WarningOwner) override {
    log::Warning("every combination block of the keyboard is in use; the key was reset");
  }
};

}  // namespace j6
