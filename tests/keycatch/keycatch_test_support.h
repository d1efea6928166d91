// Shared by the tests of the key hook library: the application, a target window that records key
// events, and a bounded wait on the event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "keycatch/key_catch_api.h"
#include "platform/win/message_window.h"

namespace j6::test {

// The folder of the built programs and KeyCatch.so, with its trailing '/'.
inline std::string BinDir() {
  const char* dir = std::getenv("J6_BIN_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/";
}

// Made once, never destroyed: windows of a failed test must not outlive it.
inline QApplication& KeyCatchTestApplication() {
  static int argc = 1;
  static char name[] = "keycatch_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Runs the event loop until done() or the limit; whether done() came true.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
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
