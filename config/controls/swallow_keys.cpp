#include "config/controls/swallow_keys.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace j6 {

void SwallowConfirmKeys::Install(QWidget& window) {
  auto* filter = new SwallowConfirmKeys(&window);
  filter->Watch(window);
}

bool SwallowConfirmKeys::IsSwallowedKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space;
}

void SwallowConfirmKeys::Watch(QObject& object) {
  if (&object == this) return;
  // Installing again moves the filter to the front of the object's list; it is never there twice.
  object.installEventFilter(this);
  for (QObject* child : object.children()) {
    if (child->isWidgetType()) Watch(*child);
  }
}

bool SwallowConfirmKeys::InSkinnedWindow(QObject* watched) const {
  // Every widget of the window is watched, and so are the windows opened from it (they are its children
  // too): a file dialog or a message box, whose fields and buttons must take these keys as usual. A
  // skinned window opened from this one has its own filter.
  const auto* widget = qobject_cast<QWidget*>(watched);
  return widget != nullptr && widget->window() == parent();
}

bool SwallowConfirmKeys::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child != nullptr && child->isWidgetType()) Watch(*child);
      break;
    }
    case QEvent::ShortcutOverride:
      if (!InSkinnedWindow(watched)) break;
      if (IsSwallowedKey(static_cast<QKeyEvent*>(event)->key())) {
        // Accepted, so no shortcut is looked for; the key press that follows is eaten below.
        event->accept();
        return true;
      }
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (!InSkinnedWindow(watched)) break;
      if (IsSwallowedKey(static_cast<QKeyEvent*>(event)->key())) return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace j6
