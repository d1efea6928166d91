// bench_config_startup: how long J6_Config takes from its start to the first paint of its main window,
// beyond the 1000 ms it gives the service to come up, and what it holds then, against a Qt Widgets hello
// world (j6-bench-hello, built with the same flags) on the same platform in the same run: offscreen, and
// on an X desktop of the benchmark's own (Xvfb with evilwm) through xcb where they are installed. The
// main window gets the real skins and data files beside this program, an in-memory hive and a bus with
// the keyboard, so the figure is the program's own work: texts, layout, settings, skins, the 92 keys, the
// profile, and the paint.
//
// Every start is a fresh process, from main() to the first paint, the configurator's and the hello
// world's taking turns so a busy machine weighs on both alike; the profiles' files are there from a start
// before them, as for every start but a user's very first. Figures: the medians of the starts, and
// of the turns' ratios. Targets: resident memory at the first paint at most 1.25 x the hello world's,
// start to first paint at most 1.5 x the hello world's; the program fails when one is missed. Later starts
// in one process are printed beside them.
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

#include "bench/support/x_server.h"
#include "config/app/config_app.h"
#include "config/controls/qt_file_dialogs.h"
#include "platform/process/executable_dir.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"

namespace {

constexpr double kResidentTarget = 1.25;
constexpr double kTimeTarget = 1.5;
constexpr int kFirstStarts = 7;
constexpr int kLaterStarts = 5;
constexpr const char* kOneStartOption = "--one-start";

struct Figure {
  double wallMs = -1;
  double cpuMs = -1;
  long long residentKb = -1;
};

long long ResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return -1;
  char line[256];
  long long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atoll(line + 6);
  }
  std::fclose(status);
  return kb;
}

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

// One start: the application's steps without the pause, then the window until its first paint. The
// clock runs from `clock`'s start; the processor time from cpuStart.
Figure StartOnce(const std::string& exeDir, const std::string& profileFolder, const QElapsedTimer& clock,
                 double cpuStart) {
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
  const Figure figure{static_cast<double>(clock.nsecsElapsed()) / 1e6, ProcessCpuMs() - cpuStart,
                      ResidentKb()};
  window.hide();
  return figure;
}

Figure StartOnce(const std::string& exeDir, const std::string& profileFolder) {
  QElapsedTimer clock;
  clock.start();
  return StartOnce(exeDir, profileFolder, clock, ProcessCpuMs());
}

// A first start in a fresh process of a program that prints "<wall ms> <processor ms> <resident kB>".
std::optional<Figure> FirstStartInFreshProcess(const QString& program, const QStringList& arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  child.start(program, arguments);
  // The line comes at the first paint: from here to its arrival is the start as a user sees it, the
  // loading of the program and its libraries included.
  if (!child.waitForReadyRead(60000)) return std::nullopt;
  const double wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  if (!child.waitForFinished(60000) || child.exitCode() != 0) return std::nullopt;
  Figure figure;
  double ownWallMs = 0;
  if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lld", &ownWallMs, &figure.cpuMs,
                  &figure.residentKb) != 3) {
    return std::nullopt;
  }
  figure.wallMs = wallMs;
  return figure;
}

struct Turns {
  std::vector<Figure> config;
  std::vector<Figure> hello;
};

template <typename Pick>
std::vector<double> Column(const std::vector<Figure>& figures, Pick pick) {
  std::vector<double> values;
  for (const Figure& figure : figures) values.push_back(pick(figure));
  return values;
}

// The first starts on one platform, with the profiles of an earlier start in profileFolder; whether both
// targets were met.
bool FirstStartsOn(const char* platform, const std::string& profileFolder) {
  setenv("QT_QPA_PLATFORM", platform, 1);
  const QString self = QCoreApplication::applicationFilePath();
  const QString hello = QCoreApplication::applicationDirPath() + QStringLiteral("/j6-bench-hello");
  Turns turns;
  for (int i = 0; i < kFirstStarts; ++i) {
    const std::optional<Figure> config = FirstStartInFreshProcess(
        self, {QString::fromLatin1(kOneStartOption), QString::fromStdString(profileFolder)});
    const std::optional<Figure> floor = FirstStartInFreshProcess(hello, {QStringLiteral("--first-paint")});
    if (!config || !floor) {
      std::fprintf(stderr, "bench_config_startup: %s did not start on %s\n",
                   config ? "the hello world" : "the main window", platform);
      return false;
    }
    turns.config.push_back(*config);
    turns.hello.push_back(*floor);
  }
  std::vector<double> timeRatios;
  for (int i = 0; i < kFirstStarts; ++i) timeRatios.push_back(turns.config[i].wallMs / turns.hello[i].wallMs);
  const auto wall = [](const Figure& f) { return f.wallMs; };
  const auto cpu = [](const Figure& f) { return f.cpuMs; };
  const auto resident = [](const Figure& f) { return static_cast<double>(f.residentKb) / 1024.0; };
  const double timeRatio = Median(timeRatios);
  const double residentRatio = Median(Column(turns.config, resident)) / Median(Column(turns.hello, resident));
  std::printf("  on %s, %d fresh processes each, taking turns\n", platform, kFirstStarts);
  std::printf("    %-32s %12s %12s %8s\n", "", "J6_Config", "hello world", "ratio");
  std::printf("    %-32s %9.1f ms %9.1f ms %7.2fx   target <= %.2f x   %s\n", "start to first paint (median)",
              Median(Column(turns.config, wall)), Median(Column(turns.hello, wall)), timeRatio, kTimeTarget,
              timeRatio <= kTimeTarget ? "met" : "MISSED");
  std::printf("    %-32s %9.1f ms %9.1f ms\n", "of it processor time", Median(Column(turns.config, cpu)),
              Median(Column(turns.hello, cpu)));
  std::printf("    %-32s %9.1f MB %9.1f MB %7.2fx   target <= %.2f x   %s\n", "resident at first paint",
              Median(Column(turns.config, resident)), Median(Column(turns.hello, resident)), residentRatio,
              kResidentTarget, residentRatio <= kResidentTarget ? "met" : "MISSED");
  return timeRatio <= kTimeTarget && residentRatio <= kResidentTarget;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  const double cpuStart = ProcessCpuMs();
  const bool oneStart = argc > 1 && std::strcmp(argv[1], kOneStartOption) == 0;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  QApplication qapp(argc, argv);
  const std::string exeDir = j6::ExecutableDir();
  QTemporaryDir profiles;
  // A start finds the profiles an earlier one wrote, as every start but a user's very first does.
  const std::string profileFolder =
      oneStart && argc > 2 ? std::string(argv[2]) : profiles.path().toStdString() + "/";

  if (oneStart) {
    const Figure figure = StartOnce(exeDir, profileFolder, clock, cpuStart);
    if (figure.wallMs < 0) return 1;
    std::printf("%.3f %.3f %lld\n", figure.wallMs, ProcessCpuMs(), figure.residentKb);
    return 0;
  }

  std::printf(
      "J6_Config start to first paint, beyond the %lld ms pause for the service, against a hello world\n",
      static_cast<long long>(j6::kServiceStartPause.count()));
  StartOnce(exeDir, profileFolder);  // the profiles' files written once, not counted
  bool met = FirstStartsOn("offscreen", profileFolder);
  {
    const j6::bench::XDesktop desktop;
    if (desktop.Display().empty()) {
      std::printf("  (no Xvfb and evilwm here: the xcb figures are missing)\n");
      met = false;
    } else {
      setenv("DISPLAY", desktop.Display().c_str(), 1);
      met = FirstStartsOn("xcb", profileFolder) && met;
      unsetenv("DISPLAY");
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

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
  std::printf("  later starts in one process, offscreen: median %.1f ms, processor %.1f ms\n",
              Median(laterWall), Median(laterCpu));
  return met ? 0 : 1;
}
