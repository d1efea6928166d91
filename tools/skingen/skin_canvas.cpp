#include "tools/skingen/skin_canvas.h"

#include <algorithm>
#include <cmath>

namespace j6::skingen {

QRectF ToRectF(const skin::Rect& r) {
  return QRectF(r.left, r.top, r.Width(), r.Height());
}

QRect ToRect(const skin::Rect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

skin::Rect Offset(const skin::Rect& r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool InsideOutline(int x, int y, skin::Size size, int radius) {
  if (x < 0 || y < 0 || x >= size.width || y >= size.height) return false;
  if (radius <= 0) return true;
  const double px = x + 0.5;
  const double py = y + 0.5;
  const double cx = std::clamp(px, double(radius), double(size.width - radius));
  const double cy = std::clamp(py, double(radius), double(size.height - radius));
  return std::hypot(px - cx, py - cy) <= radius;
}

QImage RenderWindow(const WindowArt& art, Look look, bool alternate) {
  QImage image(art.size.width, art.size.height, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (art.background) art.background(p);
    for (const ControlArt& control : art.controls) {
      p.save();
      const QRectF r = ToRectF(control.rect);
      p.setClipRect(r);
      control.paint(p, r, look, alternate);
      p.restore();
    }
  }
  if (art.outlineRadius > 0) {
    // Everything outside the outline becomes the exact key colour; the edge pixels inside were drawn against
    // the frame colour, so no blended fringe can appear around the window.
    const QRgb key = qRgb(skin::kKeyColour.red, skin::kKeyColour.green, skin::kKeyColour.blue);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (!InsideOutline(x, y, art.size, art.outlineRadius)) line[x] = key;
      }
    }
  }
  return image;
}

}  // namespace j6::skingen
