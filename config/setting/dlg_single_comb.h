// CDlgSingleComb: page 1 of the key assignment dialog, a single key or a key combination for the edited
// key, both captured from real key presses. For now the page shows its skin and takes the key events
// aimed at it; its controls, captures and operations come with the combination list.
#pragma once

#include "config/keys/key_catch_library.h"
#include "config/setting/region_dlg.h"
#include "platform/win/message_window.h"

namespace j6 {

class CDlgSingleComb final : public CRegionDlg {
  Q_OBJECT

 public:
  // Makes itself the target of the hook's key events.
  CDlgSingleComb(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook, QWidget* parent);

  WindowHandle Handle() const { return m_messageWindow.Handle(); }

  void LoadSkin() override;
  // Ends both captures (the single key's and the combination's); nothing captures yet.
  void StopCaptures() {}

 private:
  int64_t OnMessage(uint32_t msg, uint64_t wParam, int64_t lParam);

  CKeyCatchLibrary& m_hook;
  MessageWindow m_messageWindow;
};

}  // namespace j6
