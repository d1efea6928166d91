#include "config/setting/dlg_macro.h"

namespace j6 {

CDlgMacro::CDlgMacro(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook,
                     QWidget* parent)
    : CRegionDlg(services, keyCode, parent),
      m_hook(hook),
      m_messageWindow(u"CDlgMacro", [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
        return OnMessage(msg, wParam, lParam);
      }) {
  LoadSkin();
  m_hook.SetWindowHwnd(m_messageWindow.Handle());
}

CDlgMacro::~CDlgMacro() {
  m_hook.SetHookStatus(0);
  m_hook.RemoveHook();
}

void CDlgMacro::LoadSkin() {
  LoadPageSkins("Macro");
}

int64_t CDlgMacro::OnMessage(uint32_t, uint64_t, int64_t) {
  return 0;
}

}  // namespace j6
