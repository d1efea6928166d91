#include "config/controls/bitmap_btn_ex.h"

#include <QPainter>

#include "config/controls/skin_text.h"

namespace j6 {

CBitmapBtnEx::CBitmapBtnEx(QWidget* parent) : CBitmapBtnExEx(parent) {}

void CBitmapBtnEx::SetImages(const SkinImage& normal, const SkinImage& normalAlt, const SkinImage& over,
                             const SkinImage& down, const SkinImage& downAlt, const SkinImage& disabled,
                             int x, int y, int width, int height) {
  CBitmapBtnExEx::SetImages(normal, normalAlt, over, down, downAlt, disabled, x, y, x + width, y + height);
}

void CBitmapBtnEx::SetCaption(const QString& caption, CaptionDirection direction) {
  m_direction = direction;
  CSkinButton::SetCaption(caption);
}

void CBitmapBtnEx::DrawImage(QPainter& painter, const QImage& image) {
  painter.drawImage(rect(), image);
}

void CBitmapBtnEx::DrawCaption(QPainter& painter, const QColor& colour) {
  painter.setFont(SkinFont(kCaptionFontHeight, 500, QStringLiteral("MS Shell Dlg")));
  const QRect area = CaptionRect().value_or(rect());
  if (m_direction == CaptionDirection::kHorizontal) {
    DrawSkinText(painter, Caption(), area, colour, Qt::AlignCenter);
    return;
  }
  // Turned a quarter: a quarter anticlockwise reads from the bottom up, a quarter clockwise from the top
  // down. The text is laid out in the turned rectangle, so it is centred and elided along its own line.
  painter.save();
  painter.translate(QRectF(area).center());
  painter.rotate(m_direction == CaptionDirection::kRotated90 ? -90.0 : 90.0);
  const QRect turned(-area.height() / 2, -area.width() / 2, area.height(), area.width());
  DrawSkinText(painter, Caption(), turned, colour, Qt::AlignCenter);
  painter.restore();
}

}  // namespace j6
