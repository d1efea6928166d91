// Moving a borderless window by a press on its own surface, as a press on a caption bar moves a framed
// one: the press keeps the pointer's offset, each move places the window, the release ends the move.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

namespace j6 {

class WindowDrag final : public QObject {
 public:
  // Lives as a child of the window. moveEnded runs after a move in which the window changed its place.
  explicit WindowDrag(QWidget& window, std::function<void()> moveEnded = {});

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& m_window;
  std::function<void()> m_moveEnded;
  QPoint m_offset;  // pointer's global position minus the window's position at the press
  QPoint m_startPos;
  bool m_moving = false;
};

}  // namespace j6
