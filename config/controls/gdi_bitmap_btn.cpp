#include "config/controls/gdi_bitmap_btn.h"

#include <QMouseEvent>

#include "config/controls/skin_image.h"

namespace j6 {

CGDIBitmapBtn::CGDIBitmapBtn(QWidget* parent) : CSkinButton(parent, kGdiButtonColours) {}

void CGDIBitmapBtn::SetImages(const SkinImage& normal, const SkinImage& over, const SkinImage& down,
                              const SkinImage& disabled, int left, int top, int right, int bottom) {
  SetCut(ImageSlot::kNormal, normal, left, top, right, bottom, true);
  SetCut(ImageSlot::kOver, over, left, top, right, bottom, true);
  SetCut(ImageSlot::kDown, down, left, top, right, bottom, true);
  SetCut(ImageSlot::kDisabled, disabled, left, top, right, bottom, true);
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
