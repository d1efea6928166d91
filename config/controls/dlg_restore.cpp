#include "config/controls/dlg_restore.h"

#include "config/controls/config_messages.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "platform/win/program_messages.h"
#include "text/language_strings.h"

namespace j6 {

CDlgRestore::CDlgRestore(std::string exeDir, QWidget* parent)
    : CDlgRestore(std::move(exeDir), std::u16string(kRestoreDialogTitle),
                  ToQString(LangText(LangKey::str_restore_title)), ToQString(LangText(LangKey::str_msg5)),
                  parent) {}

CDlgRestore::CDlgRestore(std::string exeDir, std::u16string busTitle, const QString& title,
                         const QString& message, QWidget* parent)
    : CConfirmDialog(std::move(exeDir), std::move(busTitle), "Restore",
                     {title, message, ToQRect(skin::restore_dialog::kMessageText), Qt::AlignTop}, parent) {}

CCombWarnDlg::CCombWarnDlg(std::string exeDir, QWidget* owner)
    : CDlgRestore(std::move(exeDir), std::u16string(kCombWarnWindowTitle),
                  ToQString(LangText(LangKey::str_tip)), ToQString(LangText(LangKey::str_msg1)), owner) {
  new WindowDrag(*this);
  // It interrupts whatever the user is doing elsewhere, so it must not hide behind another program.
  setWindowFlag(Qt::WindowStaysOnTopHint);
}

void CCombWarnDlg::showEvent(QShowEvent* event) {
  CDlgRestore::showEvent(event);
  raise();
  activateWindow();
}

}  // namespace j6
