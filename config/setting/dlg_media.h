// CDlgMedia: page 4 of the key assignment dialog, eighteen picture buttons for the media player and
// Internet functions 0..17; the chosen one is shown checked. A second press on it removes the choice and
// makes the key unassigned at once.
#pragma once

#include <array>

#include "config/controls/gdi_bitmap_btn.h"
#include "config/setting/region_dlg.h"

namespace j6 {

class CDlgMedia final : public CRegionDlg {
  Q_OBJECT

 public:
  static constexpr int kButtonCount = 18;

  CDlgMedia(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent);

  int Position() const { return m_position; }
  CGDIBitmapBtn& Button(int index) { return *m_buttons[static_cast<size_t>(index)]; }

  void LoadSkin() override;
  void RestoreDefault() override;
  void Apply() override;
  void ShowCurrent() override;
  void ClearChoice() override;

 protected:
  void PaintTexts(QPainter& painter) override;

 private:
  void OnCommand(QWidget* sender);
  // Checks button index alone (-1: none).
  void Check(int index);

  std::array<CGDIBitmapBtn*, kButtonCount> m_buttons{};
  int m_position = -1;
};

}  // namespace j6
