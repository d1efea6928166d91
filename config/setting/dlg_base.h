// CDlgBase: page 3 of the key assignment dialog, the editing shortcuts (lines 0..8, stored as edit
// functions) and the window functions (lines 9..13, stored as base functions); the value is the line.
#pragma once

#include "config/setting/list_choice_page.h"

namespace j6 {

class CDlgBase final : public CListChoicePage {
  Q_OBJECT

 public:
  static constexpr int kListId = 101;
  static constexpr int kLineCount = 14;
  static constexpr int kFirstWindowLine = 9;

  CDlgBase(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent);

  void LoadSkin() override;
  void Apply() override;
  void ShowCurrent() override;

 protected:
  void PaintTexts(QPainter& painter) override;
};

}  // namespace j6
