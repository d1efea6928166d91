// CDlgRestore: asks before every key gets its default function back; OK or Cancel. Found by other code
// under the title "5570K_CDlgRestore".
//
// CCombWarnDlg: the service's variant with the same layout and skins, telling that a key had to be reset
// because every combination block of the keyboard is in use. Titled "CCombWarnDlg"; it comes to the front
// when it opens, even while another program has the focus, and a press on its surface moves it. Which
// button closed it does not matter.
#pragma once

#include "config/controls/confirm_dialog.h"
#include "config/controls/window_drag.h"

namespace j6 {

class CDlgRestore : public CConfirmDialog {
  Q_OBJECT

 public:
  explicit CDlgRestore(std::string exeDir, QWidget* parent = nullptr);

 protected:
  CDlgRestore(std::string exeDir, std::u16string busTitle, const QString& title, const QString& message,
              QWidget* parent);
};

class CCombWarnDlg final : public CDlgRestore {
  Q_OBJECT

 public:
  // owner: the caller's window, or none.
  explicit CCombWarnDlg(std::string exeDir, QWidget* owner = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace j6
