// CGDIBitmapBtn: the skinned push button of almost every window of both programs. It shows the normal,
// over, pressed or disabled cut of its window's skins; checked (tabs, modes, chosen entries) shows pressed.
// A left-button release sends the command wherever the pointer is, so press, move off and release still
// counts. Notifications: Command only (see skin_button.h).
#pragma once

#include "config/controls/skin_button.h"
#include "config/controls/skin_geometry.h"

namespace j6 {

class CGDIBitmapBtn : public CSkinButton {
  Q_OBJECT

 public:
  explicit CGDIBitmapBtn(QWidget* parent = nullptr);

  // Each image is the rectangle's cut of its skin.
  void SetImages(const SkinImage& normal, const SkinImage& over, const SkinImage& down,
                 const SkinImage& disabled, int left, int top, int right, int bottom);
  void SetImages(const SkinImage& normal, const SkinImage& over, const SkinImage& down,
                 const SkinImage& disabled, const skin::Rect& rect) {
    SetImages(normal, over, down, disabled, rect.left, rect.top, rect.right, rect.bottom);
  }

  LookChoice CurrentLook() const override { return GdiButtonLook(State()); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The default caption colours: normal, pointer over, pressed.
inline const TextColours kGdiButtonColours{QColor(88, 99, 105), QColor(145, 154, 166), QColor(38, 29, 5)};

}  // namespace j6
