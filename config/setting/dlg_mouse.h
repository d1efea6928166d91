// CDlgMouse: page 5 of the key assignment dialog, the mouse buttons. Each line stores the button bits of
// the keyboard's mouse report (10 stands for the double click); previous page is 16 and next page 8.
#pragma once

#include <array>

#include "config/setting/list_choice_page.h"

namespace j6 {

class CDlgMouse final : public CListChoicePage {
  Q_OBJECT

 public:
  static constexpr int kListId = 100;
  static constexpr std::array<uint32_t, 6> kLineValues{1, 2, 4, 16, 8, 10};

  CDlgMouse(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent);

  void LoadSkin() override;
  void Apply() override;
  void ShowCurrent() override;

 protected:
  void PaintTexts(QPainter& painter) override;
};

}  // namespace j6
