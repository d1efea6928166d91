// A skinned window's artwork as a background plus one painter per control, rendered once per look. Every
// control paints clipped to its own rectangle, so the over and down images can differ from the normal
// image only where a button will show them.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <vector>

#include "config/controls/skin_geometry.h"

namespace j6::skingen {

enum class Look { kNormal, kOver, kDown };

// What a control paints: its rectangle, the look, and whether the alternate images (the "on" state of an
// automatic-switching cell) are being drawn.
using ControlPainter = std::function<void(QPainter&, const QRectF&, Look, bool alternate)>;

struct ControlArt {
  skin::Rect rect;
  ControlPainter paint;
};

struct WindowArt {
  skin::Size size;
  std::function<void(QPainter&)> background;
  std::vector<ControlArt> controls;
  // Corner radius of a rounded outline; pixels outside it take the key colour. 0 keeps the full rectangle.
  int outlineRadius = 0;
};

QRectF ToRectF(const skin::Rect& r);
QRect ToRect(const skin::Rect& r);
skin::Rect Offset(const skin::Rect& r, int dx, int dy);

// Whether the pixel at (x, y) lies inside a rounded outline of the given size; the test uses the pixel's
// centre, so the inside is one convex set of whole pixels.
bool InsideOutline(int x, int y, skin::Size size, int radius);

QImage RenderWindow(const WindowArt& art, Look look, bool alternate = false);

}  // namespace j6::skingen
