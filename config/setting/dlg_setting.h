// CDlgSetting: the key assignment dialog of one key, found by other code under "5570K_CDlgSetting". This
// first form only stands in for the dialog: it opens and ends as Cancel, changing nothing, so the main
// window's path through it can be used and tested before the pages exist.
#pragma once

#include <QDialog>

#include <cstdint>

#include "config/setting/key_dialog_services.h"
#include "platform/win/message_window.h"

namespace j6 {

inline constexpr std::u16string_view kSettingDialogTitle = u"5570K_CDlgSetting";

class CDlgSetting : public QDialog {
  Q_OBJECT

 public:
  CDlgSetting(const KeyDialogServices& services, uint8_t keyCode, QWidget* owner);
  ~CDlgSetting() override;

  uint8_t KeyCode() const { return m_keyCode; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const KeyDialogServices& m_services;
  uint8_t m_keyCode;
  MessageWindow m_messageWindow;
};

}  // namespace j6
