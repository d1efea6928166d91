#include "config/controls/bitmap_btn_ex_ex.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

#include "config/controls/skin_image.h"

namespace j6 {

CBitmapBtnExEx::CBitmapBtnExEx(QWidget* parent) : CSkinButton(parent, kExButtonColours) {}

void CBitmapBtnExEx::SetImages(const SkinImage& normal, const SkinImage& normalAlt, const SkinImage& over,
                               const SkinImage& down, const SkinImage& downAlt, const SkinImage& disabled,
                               int left, int top, int right, int bottom) {
  const auto cut = [&](const SkinImage& source, ImageSlot slot) {
    SetCut(slot, source, left, top, right, bottom, false);
  };
  cut(normal, ImageSlot::kNormal);
  cut(normalAlt, ImageSlot::kNormalAlt);
  cut(over, ImageSlot::kOver);
  cut(down, ImageSlot::kDown);
  cut(downAlt, ImageSlot::kDownAlt);
  cut(disabled, ImageSlot::kDisabled);
  FinishImages();
}

void CBitmapBtnExEx::SetAlternate(bool on) {
  MutableState().alternate = on;
  Refresh();
}

void CBitmapBtnExEx::SetForcedDown(bool on) {
  MutableState().forcedDown = on;
  Refresh();
}

void CBitmapBtnExEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Refresh();
  QPointer<CBitmapBtnExEx> self(this);
  emit Notify(this, kButtonPressed, kLeftButtonDownParam);
  // The owner may have run a modal window meanwhile (the profile row opens the profile page): a button
  // released there is not held here.
  if (self && (QGuiApplication::mouseButtons() & Qt::LeftButton)) DefaultPress();
}

void CBitmapBtnExEx::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPointer<CBitmapBtnExEx> self(this);
  if (IsToggleMode()) {
    DefaultRelease();
    SetChecked(!IsChecked());
    emit Command(this);
  } else if (DefaultRelease()) {
    emit Command(this);
  }
  if (self) emit Notify(this, kButtonReleased, 0);
}

void CBitmapBtnExEx::mouseDoubleClickEvent(QMouseEvent* event) {
  // No press of its own: the release that follows is no click.
  if (event->button() != Qt::LeftButton) return;
  Refresh();
  emit Notify(this, kButtonDoubleClicked, 0);
}

void CBitmapBtnExEx::mouseMoveEvent(QMouseEvent* event) {
  if (TrackPointer(event->position().toPoint(), event->buttons())) PostMouseMove(*event);
}

}  // namespace j6
