// The floor the Qt programs' figures are set against: the least a Qt Widgets program is, built with the
// same flags as they are. With --rest it runs its event loop without a window, as the service does at
// rest, until it is ended. With --first-paint it shows a "Hello, world" label and, at its first paint,
// prints the milliseconds since main began, the processor milliseconds and the resident kB, and ends.
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class FirstPaint final : public QObject {
 public:
  explicit FirstPaint(std::chrono::steady_clock::time_point start) : m_start(start) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_done) {
      m_done = true;
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
      std::printf("%.3f %.3f %lld\n", ms, ProcessCpuMs(), ResidentKb());
      std::fflush(stdout);
      QCoreApplication::exit(0);
    }
    return false;
  }

 private:
  std::chrono::steady_clock::time_point m_start;
  bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const bool firstPaint = argc > 1 && std::strcmp(argv[1], "--first-paint") == 0;
  const bool rest = argc > 1 && std::strcmp(argv[1], "--rest") == 0;
  if (!firstPaint && !rest) {
    std::fputs("usage: j6-bench-hello --first-paint | --rest\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  if (rest) return QApplication::exec();
  QLabel label(QStringLiteral("Hello, world"));
  FirstPaint paint(start);
  label.installEventFilter(&paint);
  label.show();
  return QApplication::exec();
}
