#include "service/face/qt_combination_warning.h"

#include "config/controls/dlg_restore.h"

namespace j6 {

void CQtCombinationWarning::ShowModal(WarningOwner) {
  // The service's own windows are never shown, so the warning has no owner whichever the translation
  // names.
  CCombWarnDlg dialog(m_exeDir);
  dialog.exec();
}

}  // namespace j6
