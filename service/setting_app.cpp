#include "service/setting_app.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include "config/controls/qt_message_box.h"
#include "config/controls/skin_image.h"
#include "core/profile_folder.h"
#include "platform/foreground/foreground_status.h"
#include "platform/log/log.h"
#include "platform/process/executable_dir.h"
#include "platform/registry/sqlite_registry.h"
#include "service/desktop_foreground.h"
#include "service/face/service_faces.h"
#include "service/rest_memory.h"
#include "service/task_messages.h"
#include "text/language_strings.h"

namespace j6 {

sigset_t EndOfSessionSignals() {
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGHUP);
  return endSignals;
}

void BlockEndOfSessionSignals() {
  const sigset_t endSignals = EndOfSessionSignals();
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
}

struct CJ4_SettingApp::Platform {
  SqliteRegistry registry{SqliteRegistry::UserHivePath(), CZomakTask::kHivePatience};
  std::unique_ptr<devio::IDeviceOpener> deviceOpener = devio::CreateDeviceOpener();
  std::unique_ptr<usb::IUsbBus> usbBus = usb::CreateUsbBus();
  std::unique_ptr<ForegroundSelector> foreground = MakeDesktopForeground();
  CQtMessageBox messageBox;
  // The tray, the progress window and the warning where a desktop shows them; headless ones elsewhere.
  ServiceFaces faces = MakeServiceFaces(ExecutableDir());
  ProgramLauncher launcher;
  BlockingPause pause;

  TaskServices Services() {
    return {registry,
            *deviceOpener,
            *usbBus,
            *foreground,
            messageBox,
            *faces.progressDisplay,
            *faces.combinationWarning,
            *faces.tray,
            launcher,
            pause};
  }
};

CJ4_SettingApp::CJ4_SettingApp(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);  // the task window is the main window, not any dialog
  EndPoolThreadsWhenIdle();
}

CJ4_SettingApp::~CJ4_SettingApp() {
  ExitInstance();
}

bool CJ4_SettingApp::InitInstance() {
  const std::string exeDir = ExecutableDir();
  if (const DataFileLoad texts = LoadLanguageStrings(LanguageApp::kService, exeDir); !texts.fault.empty())
    log::Error("%s", texts.fault.c_str());

  m_mutex = std::make_unique<NamedMutex>(kServiceMutexName);
  if (m_mutex->State() != MutexState::kOwned) {
    // A second instance ends silently. A mutex that cannot be made at all must not start a second one
    // either, so it ends too, and says why.
    if (m_mutex->State() == MutexState::kFailed) {
      log::Error("the single-instance lock cannot be taken");
    }
    m_mutex.reset();
    return false;
  }

  std::string problem;
  const std::string profileDir = PrepareUserProfileFolder(&problem);
  if (!problem.empty()) log::Error("profile folder: %s", problem.c_str());

  m_platform = std::make_unique<Platform>();
  m_layout = std::make_unique<KeyLayout>();
  m_settings = std::make_unique<SettingsImage>();
  m_task = std::make_unique<CZomakTask>(m_platform->Services(), exeDir, profileDir, *m_layout, *m_settings);
  m_task->SetDestroyedCallback([] { QCoreApplication::quit(); });
  if (!m_task->CreateEx()) return false;
  WatchEndOfSession();
  // A trim after the work of the start and of every apply; the check in between costs microseconds.
  auto* trim = new QTimer(this);
  QObject::connect(trim, &QTimer::timeout, [] { TrimFreeHeap(); });
  trim->start(kRestTrimIntervalMs);
  return true;
}

int CJ4_SettingApp::ExitInstance() {
  m_task.reset();
  if (m_platform) WithdrawForegroundSource();
  m_platform.reset();
  m_mutex.reset();
  m_signalNotifier.reset();  // before the descriptor it watches
  m_signalFd = UniqueFd();
  return 0;
}

void CJ4_SettingApp::WatchEndOfSession() {
  const sigset_t endSignals = EndOfSessionSignals();
  m_signalFd = UniqueFd(signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!m_signalFd.Valid()) {
    // The signals stay blocked: the end of the session then ends the service without its clean-up.
    log::Error("the end of the session cannot be followed: %s", std::strerror(errno));
    return;
  }
  m_signalNotifier = std::make_unique<QSocketNotifier>(m_signalFd.Get(), QSocketNotifier::Read);
  QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, [this] {
    signalfd_siginfo info{};
    while (::read(m_signalFd.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    // The end of the session destroys the task window, which ends the program.
    if (m_task) m_task->DestroyWindow();
  });
}

}  // namespace j6
