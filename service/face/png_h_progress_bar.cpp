#include "service/face/png_h_progress_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "config/controls/progress_fill.h"
#include "config/controls/skin_image.h"

namespace j6 {

CPngHProgressBar::CPngHProgressBar(QWidget* parent, WindowHandle parentWindow, const skin::Rect& rect, int id)
    : QWidget(parent), m_rect(rect), m_parentWindow(parentWindow), m_id(id) {
  setGeometry(ToQRect(rect));
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPngHProgressBar::SetImages(QImage empty, QImage filled) {
  m_empty = std::move(empty);
  m_filled = std::move(filled);
}

void CPngHProgressBar::SetRange(int min, int max) {
  m_min = min;
  m_max = max;
}

void CPngHProgressBar::SetPos(int pos) {
  m_pos = pos < m_min || pos > m_max ? m_min : pos;
}

void CPngHProgressBar::paintEvent(QPaintEvent*) {
  // Drawn off-screen first, so the window never shows the empty bar under a moving fill.
  QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(MissingSkinColour());
  {
    QPainter painter(&canvas);
    if (!m_empty.isNull()) painter.drawImage(QRect(QPoint(0, 0), size()), m_empty);
    const int fill = ProgressFillWidth(m_pos, m_min, m_max, m_rect.Width());
    if (fill > 0 && !m_filled.isNull()) {
      const QRect part(0, 0, fill, height());
      painter.drawImage(part, m_filled, part);
    }
  }
  QPainter(this).drawImage(0, 0, canvas);
}

int CPngHProgressBar::PositionAt(const QMouseEvent& event) const {
  const int x = m_rect.left + static_cast<int>(event.position().x());
  return ProgressPositionAt(x, m_rect.left, m_rect.right, m_min, m_max);
}

void CPngHProgressBar::mousePressEvent(QMouseEvent* event) {
  if (!CanDrag() || event->button() != Qt::LeftButton) return;
  grabMouse();
  m_dragging = true;
}

void CPngHProgressBar::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  m_pos = PositionAt(*event);
  repaint();
}

void CPngHProgressBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_pos = PositionAt(*event);
  m_dragging = false;
  PostMessage(m_parentWindow, kMsgProgressDragged, static_cast<uint64_t>(m_pos), m_id);
  releaseMouse();
  repaint();
}

void CPngHProgressBar::focusOutEvent(QFocusEvent* event) {
  m_dragging = false;
  repaint();
  QWidget::focusOutEvent(event);
}

bool CPngHProgressBar::event(QEvent* event) {
  // Another window took the mouse while the bar was following it.
  if (event->type() == QEvent::UngrabMouse && m_dragging) {
    releaseMouse();
    repaint();
  }
  return QWidget::event(event);
}

}  // namespace j6
