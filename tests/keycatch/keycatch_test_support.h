// Shared by the tests of the key hook library: the application, a field that counts its key events, a
// target window that records the events the library posts, and the folder the library is loaded from.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "keycatch/key_catch_api.h"
#include "platform/win/message_window.h"
#include "tests/support/event_loop.h"
#include "tests/support/rig.h"

namespace j6::test {

// The folder KeyCatch.so was built in, as the library's loader takes it: with its trailing '/'.
inline std::string HookFolder() {
  return BinDir().string() + "/";
}

using testing::PumpUntil;

// The application: the library's filter hears the keys of its widgets.
inline QApplication& KeyCatchTestApplication() {
  return testing::TestApplication<QApplication>();
}

struct KeyEvent {
  uint64_t virtualKey;
  int64_t flags;
  bool operator==(const KeyEvent&) const = default;
};

inline KeyEvent Press(uint64_t virtualKey) {
  return {virtualKey, 0};
}
inline KeyEvent Release(uint64_t virtualKey) {
  return {virtualKey, keycatch::kKeyReleased};
}

// A focusable field that counts the key events reaching it.
class KeyField final : public QWidget {
 public:
  KeyField() { setFocusPolicy(Qt::StrongFocus); }
  int keyEvents = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) ++keyEvents;
    return QWidget::event(event);
  }
};

// A window of this process that keeps the key events the library posts to it.
struct KeyEventTarget {
  std::vector<KeyEvent> events;
  MessageWindow window{u"keycatch-test-target", [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
                         if (msg == keycatch::kKeyEventMessage) events.push_back({wParam, lParam});
                         return int64_t{0};
                       }};
  uint64_t Handle() const { return window.Handle(); }
  // Waits for n events in all.
  bool WaitFor(size_t n) {
    return PumpUntil([&] { return events.size() >= n; });
  }
};

}  // namespace j6::test
