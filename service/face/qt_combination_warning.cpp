#include "service/face/qt_combination_warning.h"

#include "config/controls/dlg_restore.h"
#include "config/controls/skin_text.h"
#include "text/language_strings.h"

namespace j6 {

void CQtCombinationWarning::ShowModal(WarningOwner) {
  // The service's own windows are never shown, so the warning has no owner whichever the translation
  // names.
  CCombWarnDlg dialog(m_exeDir);
  // The service closes it by its bus title; the desktop shows the user the dialog's caption.
  dialog.setWindowTitle(ToQString(LangText(LangKey::str_tip)));
  dialog.exec();
}

}  // namespace j6
