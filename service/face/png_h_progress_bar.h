// CPngHProgressBar: a horizontal bar drawn from two images, the empty bar and the filled one. It can
// follow the mouse when it is not read-only: the user drags it, and the position reached is posted to
// the parent as 0x450 (wParam the position, lParam the control id).
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

#include "config/controls/skin_geometry.h"
#include "platform/win/window_messages.h"

namespace j6 {

inline constexpr uint32_t kMsgProgressDragged = 0x450;

class CPngHProgressBar final : public QWidget {
 public:
  // rect: the bar in the parent's client coordinates; parentWindow: where the drag's result is posted.
  CPngHProgressBar(QWidget* parent, WindowHandle parentWindow, const skin::Rect& rect, int id);

  // empty: the bar with nothing filled; filled: the same area all filled. Null images draw nothing.
  void SetImages(QImage empty, QImage filled);
  void SetRange(int min, int max);
  // A position outside the range is shown as the range's minimum.
  void SetPos(int pos);
  int GetPos() const { return m_pos; }
  void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
  void EnableDrag(bool enabled) { m_dragEnabled = enabled; }
  bool IsDragging() const { return m_dragging; }
  int Id() const { return m_id; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool CanDrag() const { return !m_readOnly && m_dragEnabled; }
  // The position under the mouse, from its x in the parent's coordinates.
  int PositionAt(const QMouseEvent& event) const;

  skin::Rect m_rect;
  WindowHandle m_parentWindow;
  int m_id;
  int m_min = 0;
  int m_max = 100;
  int m_pos = 0;
  bool m_dragEnabled = true;
  bool m_readOnly = false;
  bool m_dragging = false;
  QImage m_empty;
  QImage m_filled;
};

}  // namespace j6
