// Waiting in the event loop of a test's thread, for tests whose windows get their messages there, and the
// application of a test program that has no GUI test main.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>

namespace j6::testing {

// Made on first use and never destroyed: windows of a failed test must not outlive it. Application is
// QApplication for a test with widgets.
template <typename Application = QCoreApplication>
Application& TestApplication() {
  static int argc = 1;
  static char name[] = "j6_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new Application(argc, argv);
  return *app;
}

// Runs the event loop until done() or the time is up; whether done() came true. The limit is generous
// for what crosses threads or processes on a loaded machine; a test that passes never waits it out.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs the event loop for a while: only where a test shows that something does not happen, or lets
// time pass on purpose.
inline void PumpFor(std::chrono::milliseconds length) {
  PumpUntil([] { return false; }, length);
}

}  // namespace j6::testing
