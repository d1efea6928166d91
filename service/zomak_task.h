// CZomakTask: the service's hidden task window "ZomakJ6_Setting". It holds all of the service's state
// (the keyboard link and tables, the settings images, the program list, the configuration window it
// serves) and handles every message: requests of the configuration application, its own timers, the
// keyboard's arrival and removal and the tray.
#pragma once

#include <QIcon>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/key_layout.h"
#include "core/profile_store.h"
#include "core/settings_record.h"
#include "core/settings_translator.h"
#include "core/write_check.h"
#include "platform/devio/device_io.h"
#include "platform/foreground/foreground_program.h"
#include "platform/message_box.h"
#include "platform/process/program_launcher.h"
#include "platform/registry/registry.h"
#include "platform/usb/usb_bus.h"
#include "platform/win/message_window.h"
#include "service/combination_warning.h"
#include "service/keyboard_notifications.h"
#include "service/program_list.h"
#include "service/progress_display.h"
#include "service/task_pause.h"
#include "service/task_tray.h"
#include "service/usb_driver.h"

namespace j6 {

// What the task window reaches the system and the user through.
struct TaskServices {
  IRegistry& registry;
  devio::IDeviceOpener& deviceOpener;
  usb::IUsbBus& usbBus;
  IForegroundProgram& foreground;
  IMessageBox& messageBox;
  IProgressDisplay& progressDisplay;
  ICombinationWarning& combinationWarning;
  ITaskTray& tray;
  IProgramLauncher& launcher;
  IPause& pause;
};

class CZomakTask final : private ITranslationHost {
 public:
  // The longest the window waits for the settings' update lock and then for the hive, so it answers
  // within a second while another program writes the settings (give the service's hive kHivePatience).
  static constexpr std::chrono::milliseconds kUpdateLockPatience{400};
  static constexpr std::chrono::milliseconds kHivePatience{600};

  // exeDir: the directory of the key layout; profileDir: that of Profile.ini and Profile/ (the user's own,
  // empty when there is none: no profile is then read or written). layout and settings are the
  // process-wide images; the language table must be loaded before the window is created.
  CZomakTask(const TaskServices& services, std::string exeDir, std::string profileDir, KeyLayout& layout,
             SettingsImage& settings);
  ~CZomakTask() override;

  CZomakTask(const CZomakTask&) = delete;
  CZomakTask& operator=(const CZomakTask&) = delete;

  // Creates the hidden window titled "ZomakJ6_Setting" and runs its creation (OnCreate).
  bool CreateEx();
  // Runs OnDestroy and ends the window; `onDestroyed` (the end of the program) follows.
  void DestroyWindow();
  void SetDestroyedCallback(std::function<void()> onDestroyed) { m_onDestroyed = std::move(onDestroyed); }

  bool IsWindow() const { return m_window != nullptr && !m_destroyed; }
  WindowHandle Handle() const { return m_handle; }

  int64_t WindowProc(uint32_t msg, uint64_t wParam, int64_t lParam);

  // A device-interface notification (WM_DEVICECHANGE); always 0.
  int64_t OnDeviceChange(uint32_t event, const DeviceInterfaceBroadcast& header);

  // What tests look at.
  const KeyboardTables& Tables() const { return m_tables; }
  const ProgramList& Programs() const { return m_programList; }
  uint32_t ProfileSel() const { return m_profileSel; }
  uint32_t RateSetting() const { return m_rateSetting; }
  WindowHandle ConfigWindow() const { return m_configWnd; }
  bool LinkOpen() const { return m_driver.IsOpen(); }
  bool RetryTimerRunning() const { return m_retryTimerRunning; }
  bool ApplyCutShort() const { return m_applyCutShort; }

 private:
  int OnCreate();
  void OnDestroy();
  void OnClose();
  void OnTimer(uint64_t timerId);
  void OnRetryTimer();
  void OnProfileTimer();
  int64_t OnTrayNotify(int64_t mouseMessage);
  void OnCommand(uint64_t wParam);
  int64_t OnApplySettings(int64_t lParam);
  void OnRegisterConfigWindow(uint64_t wParam);
  void OnSetRate(uint64_t wParam);
  void OnRestoreFactory();
  int64_t OnSwitchProfile(int64_t index);

  void RegisterForKeyboardNotifications();
  // Reads the keyboard's tables back after the link opened; what the first read gave.
  KeyTableRead ConnectKeyboard();
  // After an open on arrival or retry: connects, or, while the driver has no keyboard to ask yet (or its
  // host went away meanwhile), closes the link again and keeps retrying. True when connected.
  bool ConnectOrKeepRetrying();
  // After a connect: the retry ends, and an apply that was cut short is made again.
  void Connected();
  // Starts the retry after the driver host broke the link or let it time out.
  void FollowLinkFault();
  uint64_t Removals() const;
  void StartRetryTimer();
  void StopRetryTimer();
  void BuildProgramList();
  // Reads the profile into m_settings with m_rateSetting and m_profileSel, and stores all five values;
  // false when the profile cannot be read (stored then tells nothing), else stored is the hive's answer.
  bool LoadProfile(uint32_t index, RegStatus& stored);
  // With the VerifyWrites setting on: reads back what the apply wrote and shows any difference.
  void VerifyApply(const WrittenTables& written);
  void OpenConfiguration();
  // The stored settings read again into m_settings for an apply; false when they could not be read.
  // The read is skipped while the hive has not changed since the last one and the image still holds
  // what that read gave (the translation may reset assignments in it): it would give the same image.
  bool ReloadStoredSettings();
  // The VerifyWrites setting, read again only when the hive has changed.
  bool VerifyWritesOn();
  void SetProgressPos(int pos);
  void PostToConfigWindow(uint32_t msg, uint64_t wParam, int64_t lParam);
  // While an apply runs, requests that reach the window (through a modal warning's loop or the progress
  // window's event processing) wait here and run in their order once it is over.
  static bool DefersWhileApplying(uint32_t msg);
  int64_t Dispatch(uint32_t msg, uint64_t wParam, int64_t lParam);
  void RunDeferredRequests();

  // ITranslationHost
  void ShowCombinationWarning(WarningOwner owner) override;
  void PostAssignmentReset(uint32_t keyCode) override;

  TaskServices m_services;
  std::string m_exeDir;
  std::string m_profileDir;
  KeyLayout& m_layout;
  SettingsImage& m_settings;
  CUSBDriver m_driver;
  std::unique_ptr<ProfileStore> m_profileStore;
  std::unique_ptr<CKeyboardNotifications> m_notifications;

  uint32_t m_rateSetting = kDefaultRate;
  uint32_t m_profileSel = 0;
  WindowHandle m_configWnd = 0;
  std::unique_ptr<IProgressWindow> m_progressDlg;
  QIcon m_icon;
  // The current key table, the factory table, the position map and the eight combination slots.
  KeyboardTables m_tables;
  ProgramList m_programList{};

  // The window; its handler reaches this object through m_self, which is cleared when the object goes.
  std::shared_ptr<CZomakTask*> m_self = std::make_shared<CZomakTask*>(this);
  std::unique_ptr<MessageWindow> m_window;
  WindowHandle m_handle = 0;
  bool m_destroyed = false;
  bool m_retryTimerRunning = false;
  struct DeferredRequest {
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
  };
  bool m_applying = false;
  bool m_runningDeferred = false;
  std::deque<DeferredRequest> m_deferred;
  // The image as the last read of the stored settings left it, and the hive's change count before it.
  std::unique_ptr<SettingsImage> m_reloaded;
  std::optional<uint64_t> m_reloadedAt;
  bool m_verifyWrites = false;
  std::optional<uint64_t> m_verifyWritesReadAt;
  // The last apply did not reach the keyboard whole while the keyboard was there.
  bool m_applyCutShort = false;
  std::function<void()> m_onDestroyed;
};

}  // namespace j6
