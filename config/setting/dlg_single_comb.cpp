#include "config/setting/dlg_single_comb.h"

namespace j6 {

CDlgSingleComb::CDlgSingleComb(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook,
                               QWidget* parent)
    : CRegionDlg(services, keyCode, parent),
      m_hook(hook),
      m_messageWindow(u"CDlgSingleComb", [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
        return OnMessage(msg, wParam, lParam);
      }) {
  LoadSkin();
  m_hook.SetWindowHwnd(m_messageWindow.Handle());
}

void CDlgSingleComb::LoadSkin() {
  LoadPageSkins("Single_Comb");
}

int64_t CDlgSingleComb::OnMessage(uint32_t, uint64_t, int64_t) {
  return 0;
}

}  // namespace j6
