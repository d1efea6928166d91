// bench_config_startup: how long J6_Config takes from its start to the first paint of its main window,
// beyond the 1000 ms it gives the service to come up. Runs offscreen with the real skins and data files
// beside this program, an in-memory hive and a bus with the keyboard, so the figure is the program's own
// work: texts, layout, settings, skins, the 92 keys, the profile, and the paint.
//
// A first start pays once for what a process sets up on first use (the font database, code paged in), so
// each first start runs in a fresh process of this program; the figure is their median, as one sample on
// a busy machine says more about the machine than about the program. The processor time beside it shows
// how much of the wait was the program's own work.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "config/app/config_app.h"
#include "config/controls/qt_file_dialogs.h"
#include "platform/process/executable_dir.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"

namespace {

constexpr double kTargetMs = 300.0;
constexpr int kFirstStarts = 5;
constexpr int kLaterStarts = 5;
constexpr const char* kOneStartOption = "--one-start";

struct Figure {
  double wallMs = -1;
  double cpuMs = -1;
};

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class FirstPaint final : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// One start: the application's steps without the pause, then the window until its first paint.
Figure StartOnce(const std::string& exeDir, const std::string& profileFolder) {
  const double cpuStart = ProcessCpuMs();
  QElapsedTimer clock;
  clock.start();
  j6::RecordingProgramLauncher launcher;
  j6::C5570K_ConfigApp app(exeDir, launcher, {});
  if (!app.InitInstance()) return {};
  j6::MemoryRegistry registry;
  j6::usb::FakeUsbBus bus;
  bus.Plug(j6::usb::MakeDeviceInfo("BENCH", true));
  j6::RecordingMessageBox messageBox;
  j6::CQtFileDialogs fileDialogs;
  j6::C5570K_ConfigDlg window({exeDir, profileFolder, registry, bus, messageBox, launcher, fileDialogs});
  if (!window.Initialise()) return {};
  FirstPaint paint;
  window.installEventFilter(&paint);
  window.show();
  while (!paint.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const Figure figure{static_cast<double>(clock.nsecsElapsed()) / 1e6, ProcessCpuMs() - cpuStart};
  window.hide();
  return figure;
}

// A first start in a fresh process of this program, which prints its figure.
std::optional<Figure> FirstStartInFreshProcess(const QString& program) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(program, {QString::fromLatin1(kOneStartOption)});
  if (!child.waitForFinished(60000) || child.exitCode() != 0) return std::nullopt;
  Figure figure;
  if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &figure.wallMs, &figure.cpuMs) != 2) {
    return std::nullopt;
  }
  return figure;
}

}  // namespace

int main(int argc, char** argv) {
  const bool oneStart = argc > 1 && std::strcmp(argv[1], kOneStartOption) == 0;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  QApplication qapp(argc, argv);
  const std::string exeDir = j6::ExecutableDir();
  QTemporaryDir profiles;
  const std::string profileFolder = profiles.path().toStdString() + "/";

  if (oneStart) {
    const Figure figure = StartOnce(exeDir, profileFolder);
    if (figure.wallMs < 0) return 1;
    std::printf("%.3f %.3f\n", figure.wallMs, figure.cpuMs);
    return 0;
  }

  std::vector<double> firstWall;
  std::vector<double> firstCpu;
  for (int i = 0; i < kFirstStarts; ++i) {
    const std::optional<Figure> figure = FirstStartInFreshProcess(QCoreApplication::applicationFilePath());
    if (!figure) {
      std::fputs("bench_config_startup: the main window did not start\n", stderr);
      return 1;
    }
    firstWall.push_back(figure->wallMs);
    firstCpu.push_back(figure->cpuMs);
  }
  std::vector<double> laterWall;
  std::vector<double> laterCpu;
  StartOnce(exeDir, profileFolder);  // this process's own first start, not counted
  for (int i = 0; i < kLaterStarts; ++i) {
    const Figure figure = StartOnce(exeDir, profileFolder);
    if (figure.wallMs < 0) {
      std::fputs("bench_config_startup: the main window did not start\n", stderr);
      return 1;
    }
    laterWall.push_back(figure.wallMs);
    laterCpu.push_back(figure.cpuMs);
  }
  const double first = Median(firstWall);
  std::printf("J6_Config start to first paint, beyond the %lld ms pause for the service\n",
              static_cast<long long>(j6::kServiceStartPause.count()));
  std::printf("  first start   median %.1f ms of %d fresh processes (%.1f to %.1f), processor %.1f ms\n",
              first, kFirstStarts, *std::min_element(firstWall.begin(), firstWall.end()),
              *std::max_element(firstWall.begin(), firstWall.end()), Median(firstCpu));
  std::printf("  later starts  median %.1f ms, processor %.1f ms\n", Median(laterWall), Median(laterCpu));
  const bool met = first < kTargetMs;
  std::printf("  target        < %.0f ms (first start)   %s\n", kTargetMs, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
