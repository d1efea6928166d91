// CDlgMacro: page 2 of the key assignment dialog, the user's macros, recorded from real key presses. For
// now the page shows its skin, takes the key events aimed at it and lets go of the hook when it goes; its
// lists, recording and operations come with the macro editor.
#pragma once

#include "config/keys/key_catch_library.h"
#include "config/setting/region_dlg.h"
#include "platform/win/message_window.h"

namespace j6 {

class CDlgMacro final : public CRegionDlg {
  Q_OBJECT

 public:
  // Makes itself the target of the hook's key events.
  CDlgMacro(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook, QWidget* parent);
  // Reporting off and the hook removed: no key event may arrive for a page that is gone.
  ~CDlgMacro() override;

  WindowHandle Handle() const { return m_messageWindow.Handle(); }

  void LoadSkin() override;
  // Ends a recording; nothing records yet.
  void StopRecording() {}

 private:
  int64_t OnMessage(uint32_t msg, uint64_t wParam, int64_t lParam);

  CKeyCatchLibrary& m_hook;
  MessageWindow m_messageWindow;
};

}  // namespace j6
