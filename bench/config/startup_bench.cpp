// bench_config_startup: how long J6_Config takes from its start to the first paint of its main window,
// beyond the 1000 ms it gives the service to come up. Runs offscreen with the real skins and data files
// beside this program, an in-memory hive and a bus with the keyboard, so the figure is the program's own
// work: texts, layout, settings, skins, the 92 keys, the profile, and the paint.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
double StartOnce(const std::string& exeDir, const std::string& profileFolder) {
  QElapsedTimer clock;
  clock.start();
  j6::RecordingProgramLauncher launcher;
  j6::C5570K_ConfigApp app(exeDir, launcher, {});
  if (!app.InitInstance()) return -1;
  j6::MemoryRegistry registry;
  j6::usb::FakeUsbBus bus;
  bus.Plug(j6::usb::MakeDeviceInfo("BENCH", true));
  j6::RecordingMessageBox messageBox;
  j6::CQtFileDialogs fileDialogs;
  j6::C5570K_ConfigDlg window({exeDir, profileFolder, registry, bus, messageBox, launcher, fileDialogs});
  if (!window.Initialise()) return -1;
  FirstPaint paint;
  window.installEventFilter(&paint);
  window.show();
  while (!paint.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  window.hide();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  QApplication qapp(argc, argv);
  const std::string exeDir = j6::ExecutableDir();
  QTemporaryDir profiles;
  const std::string profileFolder = profiles.path().toStdString() + "/";

  const double cold = StartOnce(exeDir, profileFolder);
  std::vector<double> warm;
  for (int i = 0; i < 5; ++i) warm.push_back(StartOnce(exeDir, profileFolder));
  std::sort(warm.begin(), warm.end());
  if (cold < 0 || warm.front() < 0) {
    std::fputs("bench_config_startup: the main window did not start\n", stderr);
    return 1;
  }
  std::printf("J6_Config start to first paint, beyond the %lld ms pause for the service\n",
              static_cast<long long>(j6::kServiceStartPause.count()));
  std::printf("  first start   %.1f ms\n", cold);
  std::printf("  later starts  median %.1f ms\n", warm[warm.size() / 2]);
  std::printf("  target        < %.0f ms (first start)\n", kTargetMs);
  if (cold >= kTargetMs) {
    std::puts("  MISSED");
    return 1;
  }
  return 0;
}
