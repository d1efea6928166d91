#include "config/controls/skin_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"

namespace j6 {

LookChoice GdiButtonLook(const ButtonState& s) {
  using I = ImageSlot;
  using C = TextColourSlot;
  if (s.toggleMode) {
    if (s.checked) return {I::kDown, C::kPressed};
    if (s.disabled) return {I::kDisabled, C::kNormal};
    return {I::kNormal, C::kNormal};
  }
  if (s.checked) return {I::kDown, C::kPressed};
  if (s.heldDown) return {I::kDown, C::kPressed};
  if (s.pointerOver) return {I::kOver, C::kOver};
  if (s.disabled) return {I::kDisabled, C::kNormal};
  return {I::kNormal, C::kNormal};
}

LookChoice ExButtonLook(const ButtonState& s, ExTable table) {
  using I = ImageSlot;
  using C = TextColourSlot;
  const I downAlt = s.alternate ? I::kDownAlt : I::kDown;
  const I normalAlt = s.alternate ? I::kNormalAlt : I::kNormal;
  const I overAlt = s.alternate ? I::kNormalAlt : I::kOver;
  if (s.toggleMode) {
    if (s.checked && s.disabled) return {I::kDisabled, C::kNormal};
    if (s.checked) return {downAlt, C::kPressed};
    if (s.pointerOver) return {overAlt, C::kOver};
    if (s.disabled) return {I::kDisabled, C::kNormal};
    if (s.forcedDown) return {downAlt, C::kPressed};
    return {normalAlt, C::kNormal};
  }
  if (s.checked) return {downAlt, C::kPressed};
  if (s.heldDown) return {I::kDown, C::kPressed};
  if (s.pointerOver) return {overAlt, C::kOver};
  if (s.disabled) return {I::kDisabled, C::kNormal};
  if (table == ExTable::kEx && s.forcedDown) return {I::kDown, C::kPressed};
  return {normalAlt, C::kNormal};
}

CSkinButton::CSkinButton(QWidget* parent, TextColours defaultColours)
    : QAbstractButton(parent), m_colours(defaultColours) {
  setMouseTracking(true);
  setFont(SkinTextFont());
}

void CSkinButton::SetCaption(const QString& caption) {
  m_caption = caption;
  update();
}

void CSkinButton::SetTooltip(const QString& text) {
  setToolTip(text);
}

void CSkinButton::SetChecked(bool checked) {
  if (m_state.checked == checked) return;
  m_state.checked = checked;
  Refresh();
}

void CSkinButton::SetToggleMode(bool on) {
  m_state.toggleMode = on;
  Refresh();
}

void CSkinButton::SetTextColours(const TextColours& colours) {
  m_colours = colours;
  update();
}

void CSkinButton::SetCaptionRect(std::optional<QRect> rect) {
  m_captionRect = rect;
  update();
}

const QImage& CSkinButton::ImageOf(ImageSlot slot) const {
  const auto index = static_cast<size_t>(slot);
  if (std::optional<PendingCut>& pending = m_pending[index]) {
    const QRect& r = pending->rect;
    if (!CutImage(pending->source.Image(), r.left(), r.top(), r.left() + r.width(), r.top() + r.height(),
                  m_images[index]) &&
        !pending->keepWhenMissing) {
      m_images[index] = QImage();
    }
    pending.reset();
  }
  return m_images[index];
}

void CSkinButton::SetCut(ImageSlot slot, const SkinImage& source, int left, int top, int right, int bottom,
                         bool keepWhenMissing) {
  const auto index = static_cast<size_t>(slot);
  // What a missing source keeps is what the slot shows by then, an earlier cut still to be made included.
  if (keepWhenMissing && m_pending[index]) ImageOf(slot);
  m_pending[index] = PendingCut{source, QRect(left, top, right - left, bottom - top), keepWhenMissing};
  if (source.IsDecoded()) ImageOf(slot);
}

QColor CSkinButton::ColourOf(TextColourSlot slot) const {
  switch (slot) {
    case TextColourSlot::kOver:
      return m_colours.over;
    case TextColourSlot::kPressed:
      return m_colours.pressed;
    case TextColourSlot::kNormal:
      break;
  }
  return m_colours.normal;
}

ButtonState CSkinButton::State() const {
  ButtonState state = m_state;
  state.disabled = !isEnabled();
  return state;
}

void CSkinButton::FinishImages() {
  setFocusPolicy(Qt::NoFocus);
  m_paintedLook.reset();
  update();
}

void CSkinButton::Refresh() {
  if (m_paintedLook != CurrentLook()) update();
}

void CSkinButton::DefaultPress() {
  m_mouseHeld = true;
  m_state.heldDown = true;
  Refresh();
}

bool CSkinButton::DefaultRelease() {
  const bool clicked = m_mouseHeld && m_state.heldDown;
  m_mouseHeld = false;
  m_state.heldDown = false;
  Refresh();
  return clicked;
}

bool CSkinButton::TrackPointer(QPoint localPos, Qt::MouseButtons buttons) {
  const bool inside = rect().contains(localPos);
  // A held button shows pressed only while the pointer is on it, as a push button does.
  if (m_mouseHeld) m_state.heldDown = inside;
  if ((buttons & Qt::LeftButton) && !m_state.pointerOver) {
    Refresh();
    return false;
  }
  if (!m_state.pointerOver) {
    // Hover shows only while one of the program's windows is active.
    if (inside && QApplication::activeWindow() != nullptr) m_state.pointerOver = true;
  } else if (!inside) {
    m_state.pointerOver = false;
  }
  Refresh();
  return true;
}

void CSkinButton::PostMouseMove(const QMouseEvent& event) {
  uint64_t flags = 0;
  if (event.buttons() & Qt::LeftButton) flags |= kMkLButton;
  if (event.buttons() & Qt::RightButton) flags |= kMkRButton;
  if (event.buttons() & Qt::MiddleButton) flags |= kMkMButton;
  if (event.modifiers() & Qt::ShiftModifier) flags |= kMkShift;
  if (event.modifiers() & Qt::ControlModifier) flags |= kMkControl;
  const QPoint screenPos = event.globalPosition().toPoint();
  QPointer<CSkinButton> self(this);
  QTimer::singleShot(0, this, [self, flags, screenPos] {
    if (self) emit self->MouseMovePosted(flags, screenPos);
  });
}

bool CSkinButton::HasAnyImage() const {
  for (int slot = 0; slot < 6; ++slot) {
    if (!ImageOf(static_cast<ImageSlot>(slot)).isNull()) return true;
  }
  return false;
}

void CSkinButton::DrawImage(QPainter& painter, const QImage& image) {
  painter.drawImage(0, 0, image);
}

void CSkinButton::DrawCaption(QPainter& painter, const QColor& colour) {
  painter.setFont(SkinTextFont());
  if (m_captionRect) {
    DrawSkinText(painter, m_caption, m_captionRect->adjusted(5, 0, -5, 0), colour,
                 Qt::AlignLeft | Qt::AlignVCenter);
    return;
  }
  // Centred between 8 pixels from the left and 5 from the right, its top half its height above the middle.
  const int textHeight = painter.fontMetrics().height();
  const QRect area(8, height() / 2 - textHeight / 2, width() - 5 - 8, textHeight);
  DrawSkinText(painter, m_caption, area, colour, Qt::AlignHCenter | Qt::AlignTop);
}

bool CSkinButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
      // The style asks for hover events and would repaint on each; the pointer is followed here instead,
      // and the button repaints only when its look changes.
      return true;
    default:
      return QAbstractButton::event(event);
  }
}

void CSkinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const LookChoice look = CurrentLook();
  m_paintedLook = look;
  const QImage& image = ImageOf(look.image);
  if (!image.isNull()) {
    DrawImage(painter, image);
  } else if (!HasAnyImage()) {
    // Its skin is missing: a plain face keeps the button findable and its state visible.
    const QColor face = look.colour == TextColourSlot::kPressed ? QColor(196, 202, 210)
                        : look.colour == TextColourSlot::kOver  ? QColor(248, 249, 250)
                                                                : MissingSkinColour();
    painter.fillRect(rect(), face);
    painter.setPen(QColor(136, 144, 152));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (!m_caption.isEmpty()) DrawCaption(painter, ColourOf(look.colour));
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) {
  TrackPointer(event->position().toPoint(), event->buttons());
}

void CSkinButton::leaveEvent(QEvent*) {
  if (m_mouseHeld) return;  // the move handler follows a held button
  m_state.pointerOver = false;
  Refresh();
}

void CSkinButton::focusOutEvent(QFocusEvent*) {
  m_state.pointerOver = false;
  Refresh();
}

void CSkinButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) m_mouseHeld = m_state.heldDown = false;
    Refresh();
  }
}

}  // namespace j6
