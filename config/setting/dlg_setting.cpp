#include "config/setting/dlg_setting.h"

#include <QTimer>

namespace j6 {

CDlgSetting::CDlgSetting(const KeyDialogServices& services, uint8_t keyCode, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_services(services),
      m_keyCode(keyCode),
      m_messageWindow(std::u16string(kSettingDialogTitle), [this](uint32_t msg, uint64_t, int64_t) {
        if (msg == kWmClose) reject();
        return int64_t{0};
      }) {
  setWindowTitle(
      QString::fromUtf16(kSettingDialogTitle.data(), static_cast<qsizetype>(kSettingDialogTitle.size())));
}

CDlgSetting::~CDlgSetting() = default;

void CDlgSetting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Nothing can be edited yet: the dialog ends as Cancel once its loop runs, unless a WM_CLOSE came first.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) reject();
  });
}

}  // namespace j6
