#include "config/controls/gdi_bitmap_btn.h"

#include <QMouseEvent>

#include "config/controls/skin_image.h"

namespace j6 {

CGDIBitmapBtn::CGDIBitmapBtn(QWidget* parent) : CSkinButton(parent, kGdiButtonColours) {}

void CGDIBitmapBtn::SetImages(const QImage& normal, const QImage& over, const QImage& down,
                              const QImage& disabled, int left, int top, int right, int bottom) {
  CutImage(normal, left, top, right, bottom, Image(ImageSlot::kNormal));
  CutImage(over, left, top, right, bottom, Image(ImageSlot::kOver));
  CutImage(down, left, top, right, bottom, Image(ImageSlot::kDown));
  CutImage(disabled, left, top, right, bottom, Image(ImageSlot::kDisabled));
  FinishImages();
}

void CGDIBitmapBtn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The click is meant for this window even when another one is in front.
  if (QWidget* owner = window(); !owner->isActiveWindow()) owner->activateWindow();
  DefaultPress();
}

void CGDIBitmapBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  DefaultRelease();
  emit Command(this);
}

}  // namespace j6
