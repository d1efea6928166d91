// CJ4_SettingApp: the J6_Setting program. It runs once per user session (the mutex "ZOMAKJ6_MUTEX"),
// loads the language texts beside the executable and creates the hidden task window, which does all the
// work until it is destroyed: by the tray's exit, by a close request, or at the end of the session
// (SIGTERM, SIGINT or SIGHUP).
#pragma once

#include <signal.h>

#include <QApplication>

#include <memory>

#include "core/key_layout.h"
#include "core/settings_record.h"
#include "platform/process/named_mutex.h"
#include "platform/runtime/unix_socket.h"
#include "service/zomak_task.h"

class QSocketNotifier;

namespace j6 {

// The signals that end the session; blocked in every thread before any starts, they are read from a
// descriptor by the application's event loop.
sigset_t EndOfSessionSignals();
void BlockEndOfSessionSignals();

class CJ4_SettingApp final : public QApplication {
 public:
  CJ4_SettingApp(int& argc, char** argv);
  ~CJ4_SettingApp() override;

  // False when another instance runs (the program then ends silently) or the task window failed.
  bool InitInstance();
  // Deletes the task window and releases the mutex; returns the program's exit code.
  int ExitInstance();

 private:
  void WatchEndOfSession();

  struct Platform;  // the real registry, driver link, bus, desktop and dialogs
  std::unique_ptr<Platform> m_platform;
  std::unique_ptr<NamedMutex> m_mutex;
  std::unique_ptr<KeyLayout> m_layout;
  std::unique_ptr<SettingsImage> m_settings;
  std::unique_ptr<CZomakTask> m_task;
  UniqueFd m_signalFd;
  std::unique_ptr<QSocketNotifier> m_signalNotifier;
};

}  // namespace j6
