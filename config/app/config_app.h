// C5570K_ConfigApp: the start of the configuration application. It loads the texts, starts the resident
// service from its own folder and gives it a moment to come up, lets only one instance run, and then runs
// the main window until it closes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/app/config_dlg.h"
#include "platform/process/named_mutex.h"
#include "platform/process/program_launcher.h"

namespace j6 {

inline constexpr std::string_view kConfigMutexName = "J6_KEYBORAD_DRIVER";
inline constexpr std::string_view kServiceProgram = "J6_Setting";
// How long the service is given to create its window before the main window looks for it.
inline constexpr std::chrono::milliseconds kServiceStartPause{1000};

using WaitFunction = std::function<void(std::chrono::milliseconds)>;

class C5570K_ConfigApp {
 public:
  // exeDir: the program's folder with its trailing '/'. wait: how the pause after starting the service is
  // spent (tests pass one that records it).
  C5570K_ConfigApp(std::string exeDir, IProgramLauncher& launcher, WaitFunction wait);
  ~C5570K_ConfigApp();

  // The texts, the service, the pause and the single-instance lock. False when another instance runs (or
  // the lock cannot be taken): the program then ends at once, with 0, showing nothing.
  bool InitInstance();
  // The main window, as a normal window, with these facilities until it closes; the program's exit code.
  int Run(ConfigServices services);
  // Lets go of the single-instance lock.
  void ExitInstance();

  const std::string& ExeDir() const { return m_exeDir; }

 private:
  std::string m_exeDir;
  IProgramLauncher& m_launcher;
  WaitFunction m_wait;
  std::unique_ptr<NamedMutex> m_mutex;
};

}  // namespace j6
