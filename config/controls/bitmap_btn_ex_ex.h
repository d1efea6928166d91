// CBitmapBtnExEx: the skinned button of the main window's profile row. Besides the looks of
// CGDIBitmapBtn it has alternate normal and pressed images (shown while the alternate flag is set) and a
// forced-down flag, and it tells its owner of every press (0x2408), release (0x2409) and double click
// (0x2407) and posts it the pointer's moves (see skin_button.h). In toggle mode a release flips the
// checked flag and sends a command before 0x2409; otherwise a release on the button is a click and sends
// the command.
#pragma once

#include "config/controls/skin_button.h"
#include "config/controls/skin_geometry.h"

namespace j6 {

class CBitmapBtnExEx : public CSkinButton {
  Q_OBJECT

 public:
  explicit CBitmapBtnExEx(QWidget* parent = nullptr);

  // Each image is the rectangle's cut of its source; a null source leaves that image empty.
  void SetImages(const SkinImage& normal, const SkinImage& normalAlt, const SkinImage& over,
                 const SkinImage& down, const SkinImage& downAlt, const SkinImage& disabled, int left,
                 int top, int right, int bottom);
  void SetImages(const SkinImage& normal, const SkinImage& normalAlt, const SkinImage& over,
                 const SkinImage& down, const SkinImage& downAlt, const SkinImage& disabled,
                 const skin::Rect& rect) {
    SetImages(normal, normalAlt, over, down, downAlt, disabled, rect.left, rect.top, rect.right, rect.bottom);
  }

  void SetAlternate(bool on);
  bool IsAlternate() const { return State().alternate; }
  void SetForcedDown(bool on);

  LookChoice CurrentLook() const override { return ExButtonLook(State(), ExTable::kExEx); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

// The default caption colours: normal, pointer over, pressed.
inline const TextColours kExButtonColours{QColor(46, 55, 65), QColor(106, 124, 145), QColor(236, 27, 35)};

}  // namespace j6
