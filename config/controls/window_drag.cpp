#include "config/controls/window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

#include "config/controls/skinned_window.h"

namespace j6 {

WindowDrag::WindowDrag(QWidget& window, std::function<void()> moveEnded)
    : QObject(&window), m_window(window), m_moveEnded(std::move(moveEnded)) {
  window.installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
  // Only presses on the window's own surface: a control under the pointer takes the press itself.
  if (watched != &m_window) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // Where the program cannot place its windows, the compositor moves it for as long as the button
      // is held; the program sees neither the moves nor the release, so a move counts as made at once.
      if (!ProgramPlacesWindows() && m_window.windowHandle() != nullptr &&
          m_window.windowHandle()->startSystemMove()) {
        if (m_moveEnded) m_moveEnded();
        return true;
      }
      m_moving = true;
      m_startPos = m_window.pos();
      m_offset = mouse->globalPosition().toPoint() - m_startPos;
      return true;
    }
    case QEvent::MouseMove: {
      if (!m_moving) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab taken by another window): the move is over.
        m_moving = false;
        break;
      }
      m_window.move(mouse->globalPosition().toPoint() - m_offset);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!m_moving || mouse->button() != Qt::LeftButton) break;
      m_moving = false;
      if (m_window.pos() != m_startPos && m_moveEnded) m_moveEnded();
      return true;
    }
    default:
      break;
  }
  return false;
}

}  // namespace j6
