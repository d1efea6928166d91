// Enter, Escape and Space neither confirm, cancel nor press anything in a skinned window: their presses,
// releases and shortcut checks are eaten before the window, any of its controls or a shortcut sees them.
// Standard windows opened from it, such as file dialogs and message boxes, take them as usual.
#pragma once

#include <QObject>

class QWidget;

namespace j6 {

class SwallowConfirmKeys final : public QObject {
 public:
  // Watches the window and every widget inside it, including those added later. The filter lives as a
  // child of the window.
  static void Install(QWidget& window);

  static bool IsSwallowedKey(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
  void Watch(QObject& object);
  // Whether the key went to the window the filter was installed for or one of its controls.
  bool InSkinnedWindow(QObject* watched) const;
};

}  // namespace j6
