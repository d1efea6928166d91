#include "config/app/config_app.h"

#include <QEventLoop>

#include <utility>

#include "platform/log/log.h"
#include "text/language_strings.h"

namespace j6 {

C5570K_ConfigApp::C5570K_ConfigApp(std::string exeDir, IProgramLauncher& launcher, WaitFunction wait)
    : m_exeDir(std::move(exeDir)), m_launcher(launcher), m_wait(std::move(wait)) {}

C5570K_ConfigApp::~C5570K_ConfigApp() {
  ExitInstance();
}

bool C5570K_ConfigApp::InitInstance() {
  if (const DataFileLoad texts = LoadLanguageStrings(LanguageApp::kConfig, m_exeDir); !texts.fault.empty())
    log::Error("%s", texts.fault.c_str());
  // Started every time: a service that runs already ends by itself as a second instance. Whether it
  // started makes no difference here; the main window works without it.
  if (!m_launcher.StartProgram(std::string(kServiceProgram), {})) {
    log::Warning("%s could not be started", std::string(kServiceProgram).c_str());
  }
  if (m_wait) m_wait(kServiceStartPause);

  m_mutex = std::make_unique<NamedMutex>(kConfigMutexName);
  if (m_mutex->State() != MutexState::kOwned) {
    if (m_mutex->State() == MutexState::kFailed) {
      log::Error("the single-instance lock cannot be taken");
    }
    m_mutex.reset();
    return false;
  }
  return true;
}

int C5570K_ConfigApp::Run(ConfigServices services) {
  C5570K_ConfigDlg window(std::move(services));
  // Without the keyboard the user has been told, and the program ends normally.
  if (!window.Initialise()) return 0;
  // Shown without modality: a modal window is marked so on the desktop and kept out of task lists.
  QEventLoop loop;
  QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
  window.show();
  if (window.isVisible()) loop.exec();
  return 0;
}

void C5570K_ConfigApp::ExitInstance() {
  m_mutex.reset();
}

}  // namespace j6
