// The common part of the skinned buttons: each shows the part of its window's normal, over or down image
// that lies under its own rectangle, with an optional caption, and tells its owner what happened.
//
// Notifications. The owner tells its buttons apart by the sender, as the original window procedure does
// by handle; every button of these windows has the control identifier 0. All are Qt signals:
//   Command(sender)             a command (WM_COMMAND), emitted synchronously from the mouse handler;
//   Notify(sender, msg, wParam) 0x2407 double click, 0x2408 press (wParam 0x0201 << 16), 0x2409 release,
//                               emitted synchronously (the original sends them);
//   MouseMovePosted(flags, pos) a pointer move over the button (WM_MOUSEMOVE with the key flags and the
//                               pointer's screen position); emitted from the event loop after the move
//                               was handled, whatever the connection type, as the original posts it.
// Connect with the default (direct) connection; a queued connection would delay the synchronous ones.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>

#include "config/controls/config_messages.h"
#include "config/controls/skin_image.h"
#include "platform/win/window_messages.h"

namespace j6 {

// The state a button's look is chosen from.
struct ButtonState {
  bool toggleMode = false;
  bool checked = false;
  bool disabled = false;
  bool heldDown = false;  // held down by the mouse, pointer on the button
  bool pointerOver = false;
  bool forcedDown = false;
  bool alternate = false;
};

enum class ImageSlot { kNormal, kNormalAlt, kOver, kDown, kDownAlt, kDisabled };
enum class TextColourSlot { kNormal, kOver, kPressed };

struct LookChoice {
  ImageSlot image;
  TextColourSlot colour;
  constexpr bool operator==(const LookChoice&) const = default;
};

// The look tables, first matching row. CGDIBitmapBtn has no alternate or forced-down images; the two
// other classes share one table, CBitmapBtnEx adding a forced-down row in push mode.
LookChoice GdiButtonLook(const ButtonState& state);
enum class ExTable { kExEx, kEx };
LookChoice ExButtonLook(const ButtonState& state, ExTable table);

struct TextColours {
  QColor normal;
  QColor over;
  QColor pressed;
};

class CSkinButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CSkinButton(QWidget* parent, TextColours defaultColours);

  void SetCaption(const QString& caption);
  const QString& Caption() const { return m_caption; }
  // Activates the tooltip, creating it on first use.
  void SetTooltip(const QString& text);
  // Repaints only when the flag changes.
  void SetChecked(bool checked);
  bool IsChecked() const { return m_state.checked; }
  void SetToggleMode(bool on);
  bool IsToggleMode() const { return m_state.toggleMode; }
  void SetTextColours(const TextColours& colours);
  const TextColours& Colours() const { return m_colours; }
  // Without a caption rectangle the caption is centred on the button.
  void SetCaptionRect(std::optional<QRect> rect);

  bool IsPointerOver() const { return m_state.pointerOver; }
  bool IsHeldDown() const { return m_state.heldDown; }

  // What the button shows now.
  virtual LookChoice CurrentLook() const = 0;
  const QImage& ImageOf(ImageSlot slot) const;
  QColor ColourOf(TextColourSlot slot) const;

 signals:
  void Command(QWidget* sender);
  void Notify(QWidget* sender, uint32_t msg, uint64_t wParam);
  void MouseMovePosted(uint64_t keyFlags, QPoint screenPos);

 protected:
  ButtonState State() const;
  ButtonState& MutableState() { return m_state; }
  // The slot shows the rectangle's cut of source; a source still in its file is cut when the slot is
  // first shown. A source without an image leaves the slot as it was when keepWhenMissing is set, and
  // empties it otherwise. Classes without a slot leave it null.
  void SetCut(ImageSlot slot, const SkinImage& source, int left, int top, int right, int bottom,
              bool keepWhenMissing);
  // Removes what a plain push button has and a skinned one has not: border, focus, tab stop.
  void FinishImages();

  // Repaints when the look differs from what was painted last.
  void Refresh();

  // The default behaviour of a push button: held down while pressed with the pointer on it.
  void DefaultPress();
  // Ends the hold; whether the release counts as a click (the pointer still on the button).
  bool DefaultRelease();

  // Follows the pointer; false when the move was ignored (left button down, pointer not over).
  bool TrackPointer(QPoint localPos, Qt::MouseButtons buttons);
  void PostMouseMove(const QMouseEvent& event);

  virtual void DrawImage(QPainter& painter, const QImage& image);
  virtual void DrawCaption(QPainter& painter, const QColor& colour);
  std::optional<QRect> CaptionRect() const { return m_captionRect; }

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool HasAnyImage() const;

  struct PendingCut {
    SkinImage source;
    QRect rect;
    bool keepWhenMissing;
  };
  // Cuts still to be made are made on first use, from a const ImageOf too.
  mutable QImage m_images[6];
  mutable std::optional<PendingCut> m_pending[6];
  QString m_caption;
  TextColours m_colours;
  std::optional<QRect> m_captionRect;
  ButtonState m_state;
  bool m_mouseHeld = false;  // pressed by the mouse, wherever the pointer is now
  std::optional<LookChoice> m_paintedLook;
};

}  // namespace j6
