#include "service/zomak_task.h"

#include <QObject>

#include <chrono>

#include "core/device_encoding.h"
#include "core/settings_store.h"
#include "platform/log/log.h"
#include "service/hid_device.h"
#include "service/task_messages.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRetryPeriod{100};
constexpr milliseconds kProfileWatchPeriod{500};
constexpr size_t kTrayTipUnits = 127;
constexpr char16_t kProgramCaption[] = u"J6_Setting";
constexpr char kConfigurationProgram[] = "J6_Config";

// The marker entry the keyboard must hold at its marker position.
constexpr KeyEntry kMarkerEntry = {kKindMarker, 0xFF, 0x00, 0x00};

bool SameImage(const SettingsImage& a, const SettingsImage& b) {
  return a.keySetting == b.keySetting && a.macroSetting == b.macroSetting && a.combSetting == b.combSetting &&
         a.rateSetting == b.rateSetting && a.proSettingSel == b.proSettingSel;
}

bool HasMarker(const KeyTable& table) {
  const KeyEntry entry = ReadKeyEntry(table, kMarkerPosition);
  return entry[0] == kMarkerEntry[0] && entry[1] == kMarkerEntry[1];
}

}  // namespace

CZomakTask::CZomakTask(const TaskServices& services, std::string exeDir, std::string profileDir,
                       KeyLayout& layout, SettingsImage& settings)
    : m_services(services),
      m_exeDir(std::move(exeDir)),
      m_profileDir(std::move(profileDir)),
      m_layout(layout),
      m_settings(settings),
      m_driver(services.deviceOpener) {}

CZomakTask::~CZomakTask() {
  *m_self = nullptr;
  if (IsWindow()) OnDestroy();
  m_notifications.reset();
  m_window.reset();
}

bool CZomakTask::CreateEx() {
  if (m_window) return false;
  auto self = m_self;
  m_window = std::make_unique<MessageWindow>(
      std::u16string(kTaskWindowTitle), [self](uint32_t msg, uint64_t wParam, int64_t lParam) -> int64_t {
        return *self ? (*self)->WindowProc(msg, wParam, lParam) : 0;
      });
  m_handle = m_window->Handle();
  if (OnCreate() != 0) {
    DestroyWindow();
    return false;
  }
  return true;
}

void CZomakTask::DestroyWindow() {
  if (!IsWindow()) return;
  OnDestroy();
  m_destroyed = true;
  // The window may be ending from inside its own handler.
  m_window.release()->deleteLater();
  if (m_onDestroyed) m_onDestroyed();
}

int64_t CZomakTask::WindowProc(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (!IsWindow()) return 0;
  // The watch and the retry come again on their own: they skip the ticks of an apply.
  if (m_applying && msg == kWmTimer && (wParam == kProfileTimerId || wParam == kRetryTimerId)) return 0;
  if (m_applying && DefersWhileApplying(msg)) {
    m_deferred.push_back({msg, wParam, lParam});
    // A sender cannot wait for a handler below it on this very stack: an apply is answered as done, and
    // is; a switch says that it waits for its turn.
    if (msg == kMsgSwitchProfile) return kSwitchQueued;
    return msg == kMsgApplySettings ? 1 : 0;
  }
  const int64_t result = Dispatch(msg, wParam, lParam);
  if (!m_applying) RunDeferredRequests();
  return result;
}

bool CZomakTask::DefersWhileApplying(uint32_t msg) {
  switch (msg) {
    case kMsgApplySettings:
    case kMsgSetRate:
    case kMsgRestoreFactory:
    case kMsgSwitchProfile:
    case kMsgTrayNotify:
    case kWmCommand:
      return true;
    default:
      return false;
  }
}

void CZomakTask::RunDeferredRequests() {
  if (m_runningDeferred) return;  // the outer loop goes on with the queue
  m_runningDeferred = true;
  while (!m_deferred.empty() && IsWindow()) {
    const DeferredRequest request = m_deferred.front();
    m_deferred.pop_front();
    Dispatch(request.msg, request.wParam, request.lParam);
  }
  m_deferred.clear();
  m_runningDeferred = false;
}

int64_t CZomakTask::Dispatch(uint32_t msg, uint64_t wParam, int64_t lParam) {
  switch (msg) {
    case kWmClose:
      OnClose();
      return 0;
    case kWmTimer:
      OnTimer(wParam);
      return 0;
    case kMsgTrayNotify:
      return OnTrayNotify(lParam);
    case kWmCommand:
      OnCommand(wParam);
      return 0;
    case kMsgApplySettings:
      return OnApplySettings(lParam);
    case kMsgRegisterConfigWindow:
      OnRegisterConfigWindow(wParam);
      return 0;
    case kMsgSetRate:
      OnSetRate(wParam);
      return 0;
    case kMsgRestoreFactory:
      OnRestoreFactory();
      return 0;
    case kMsgSwitchProfile:
      return OnSwitchProfile(lParam);
    // A device change carries its broadcast header by address, which no message from outside may do: the
    // notifications of the bus reach OnDeviceChange directly. Session changes need nothing.
    case kWmDeviceChange:
    case kWmWtsSessionChange:
    default:
      return 0;
  }
}

int CZomakTask::OnCreate() {
  m_icon = m_services.tray.LoadProgramIcon();
  LoadKeyLayout(m_layout, m_exeDir);
  {
    // The defaults or repairs it may write must not land between another program's read and write.
    std::unique_ptr<IRegistryUpdateLock> lock;
    if (m_services.registry.LockForUpdate(kUpdateLockPatience, lock) != RegStatus::kSuccess) {
      log::Warning("the settings are read without their update lock");
    }
    if (!LoadSettingsWithDefaults(m_services.registry, m_layout, m_settings)) {
      log::Error("the settings cannot be read; the defaults are applied");
    }
  }
  m_rateSetting = m_settings.rateSetting;
  m_profileSel = m_settings.proSettingSel;
  m_profileStore = std::make_unique<ProfileStore>(
      ProfilePaths(m_profileDir, LangText(LangKey::str_profile_title)), m_layout, nullptr);

  // Without a keyboard the link stays closed until its arrival, which opens it.
  if (!m_driver.OpenDevice()) log::Info("the control device is not served yet");

  std::u16string tip = LangText(LangKey::str_title);
  if (tip.size() > kTrayTipUnits) tip.resize(kTrayTipUnits);
  m_services.tray.AddTrayIcon(m_handle, m_icon, tip);
  RegisterForKeyboardNotifications();

  m_tables.keyTable.fill(0);
  // The driver host keeps its control device while no keyboard is attached; a link that reaches no
  // keyboard is closed again, so the keyboard's arrival connects it.
  if (m_driver.IsOpen() && m_driver.ReadKeyTable(m_tables.keyTable) == KeyTableRead::kNoKeyboard) {
    m_driver.CloseDevice();
  }
  m_tables.combinationSlots.RecoverCombinationSlots(m_tables.keyTable, m_driver);
  BuildFactoryTable(m_tables.factoryTable, m_tables.positionMap);
  FollowLinkFault();

  BuildProgramList();
  m_window->SetTimer(kProfileTimerId, kProfileWatchPeriod);
  return 0;
}

void CZomakTask::OnDestroy() {
  // Closing the service closes the configuration application with it.
  PostToConfigWindow(kWmClose, 0, 0);
  m_driver.CloseDevice();
  StopRetryTimer();
  m_window->KillTimer(kProfileTimerId);
  m_notifications.reset();
  m_services.tray.RemoveTrayIcon();
}

void CZomakTask::OnClose() {
  for (std::u16string_view title : {kCombWarnWindowTitle, kProgressWindowTitle}) {
    const WindowHandle window = FindWindow(title);
    if (window != 0) PostMessage(window, kWmClose, 0, 0);
  }
  DestroyWindow();
}

void CZomakTask::OnTimer(uint64_t timerId) {
  if (timerId == kRetryTimerId) OnRetryTimer();
  if (timerId == kProfileTimerId) OnProfileTimer();
}

void CZomakTask::OnCommand(uint64_t wParam) {
  const uint32_t command = static_cast<uint32_t>(wParam & 0xFFFF);
  if (command == kCmdOpenConfiguration) OpenConfiguration();
  if (command == kCmdExit) DestroyWindow();
}

// ---- Device link and hot-plug ----

void CZomakTask::RegisterForKeyboardNotifications() {
  std::string error;
  auto self = m_self;
  m_notifications = CKeyboardNotifications::Register(
      m_services.usbBus,
      [self](uint32_t event, const DeviceInterfaceBroadcast& header) {
        if (*self) (*self)->OnDeviceChange(event, header);
      },
      &error);
  if (!m_notifications) log::Error("keyboards cannot be followed: %s", error.c_str());
}

int64_t CZomakTask::OnDeviceChange(uint32_t event, const DeviceInterfaceBroadcast& header) {
  if (!IsWindow() || header.deviceType != DBT_DEVTYP_DEVICEINTERFACE) return 0;
  if (!usb::HasKeyboardIdentity(header.name)) return 0;
  if (event == DBT_DEVICEARRIVAL && !m_driver.IsOpen()) {
    if (m_driver.OpenDevice()) {
      // A retry left running from an earlier arrival would connect a second time.
      if (ConnectOrKeepRetrying()) Connected();
    } else {
      StartRetryTimer();
    }
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    m_driver.CloseDevice();
    // Nothing is left to connect to until the next arrival.
    StopRetryTimer();
    PostToConfigWindow(kWmClose, 0, 0);
  }
  return 0;
}

void CZomakTask::OnRetryTimer() {
  if (!m_driver.IsOpen() && !m_driver.OpenDevice()) return;
  if (ConnectOrKeepRetrying()) Connected();
}

bool CZomakTask::ConnectOrKeepRetrying() {
  const KeyTableRead read = ConnectKeyboard();
  // The bus may announce the keyboard before the driver host has taken it up.
  if (read == KeyTableRead::kNoKeyboard) {
    m_driver.CloseDevice();
    StartRetryTimer();
    return false;
  }
  // A host that went away (or stopped answering) while connecting is waited for the same way.
  if (m_driver.Fault() == LinkFault::kHostGone) {
    StartRetryTimer();
    return false;
  }
  return true;
}

void CZomakTask::Connected() {
  StopRetryTimer();
  // An apply that the link's loss cut short (or that came while the link was down) is made again, so
  // the keyboard never stays half-written.
  if (m_applyCutShort) m_window->Deliver(kMsgApplySettings, 0, kApplyWithoutProgress);
}

void CZomakTask::FollowLinkFault() {
  // A link the driver host broke or let time out is closed as on a removal, but the keyboard is still
  // there: the retry connects again once the host serves (or responds) again.
  if (m_driver.Fault() == LinkFault::kHostGone && !m_retryTimerRunning &&
      CHidDevice::IsKeyboardPresent(m_services.usbBus)) {
    StartRetryTimer();
  }
}

KeyTableRead CZomakTask::ConnectKeyboard() {
  m_driver.Resume();
  KeyTable scratch{};
  const KeyTableRead read = m_driver.ReadKeyTable(scratch);
  if (read == KeyTableRead::kNoKeyboard) return read;
  if (read == KeyTableRead::kRead && !HasMarker(scratch)) {
    WriteKeyEntry(scratch, kMarkerPosition, kMarkerEntry);
    if (!m_driver.WriteKeyTable(scratch)) log::Warning("the keyboard did not take its marker entry");
  }
  m_tables.keyTable.fill(0);
  // An empty table stands in for one that cannot be read: the slots recovered from it are all free.
  if (m_driver.ReadKeyTable(m_tables.keyTable) != KeyTableRead::kRead) {
    log::Warning("the keyboard's key table cannot be read; its combination slots count as free");
  }
  m_tables.combinationSlots.RecoverCombinationSlots(m_tables.keyTable, m_driver);
  BuildFactoryTable(m_tables.factoryTable, m_tables.positionMap);
  return read;
}

uint64_t CZomakTask::Removals() const {
  return m_notifications ? m_notifications->RemovalsSeen() : 0;
}

void CZomakTask::StartRetryTimer() {
  m_retryTimerRunning = m_window->SetTimer(kRetryTimerId, kRetryPeriod);
}

void CZomakTask::StopRetryTimer() {
  m_window->KillTimer(kRetryTimerId);
  m_retryTimerRunning = false;
}

// ---- Requests of the configuration application ----

int64_t CZomakTask::OnApplySettings(int64_t lParam) {
  m_applying = true;
  if (ReloadStoredSettings()) {
    m_rateSetting = m_settings.rateSetting;
    m_profileSel = m_settings.proSettingSel;
  }
  const bool withProgress = lParam != kApplyWithoutProgress;
  if (withProgress) {
    m_progressDlg = m_services.progressDisplay.CreateProgressWindow();
    SetProgressPos(10);
    m_services.pause.Pause(milliseconds(1000));
  }

  // The requests end at the first one that finds the link gone or timed out (CUSBDriver).
  m_driver.Resume();
  const bool linked = m_driver.IsOpen();
  const uint64_t removals = Removals();
  WrittenTables written;
  WriteRecorder writer(m_driver, written);
  m_tables.combinationSlots.ReleaseAllCombinationSlots(writer);
  ClearAllMacros(writer);
  TranslateSettings(m_settings, m_tables, writer, *this);
  // Also after a translation that ended early. A link that is down fails here as it did above.
  if (!m_driver.WriteKeyTable(m_tables.keyTable) && linked) log::Warning("the key table was not written");
  written.keyTable = m_tables.keyTable;
  // A keyboard unplugged meanwhile may have taken only part of it (the driver host answers for a keyboard
  // that has gone without contacting it).
  const bool unplugged = Removals() != removals;
  if (linked && m_driver.Fault() == LinkFault::kNone && !unplugged) {
    m_applyCutShort = false;
    if (VerifyWritesOn()) VerifyApply(written);
  } else if (linked || m_retryTimerRunning) {
    // Cut short, or made while the keyboard is there but its link is down.
    m_applyCutShort = true;
  }
  FollowLinkFault();

  if (withProgress) {
    SetProgressPos(40);
    m_services.pause.Pause(milliseconds(2000));
    SetProgressPos(60);
    m_services.pause.Pause(milliseconds(1000));
    SetProgressPos(80);
  }
  BuildProgramList();
  if (withProgress) {
    SetProgressPos(100);
    m_services.pause.Pause(milliseconds(1000));
    m_progressDlg.reset();
  }
  m_applying = false;
  return 1;
}

bool CZomakTask::ReloadStoredSettings() {
  const std::optional<uint64_t> change = m_services.registry.ChangeCount();
  if (change && change == m_reloadedAt && m_reloaded && SameImage(*m_reloaded, m_settings)) return true;
  m_reloaded.reset();
  if (!ReloadSettings(m_services.registry, m_settings)) return false;
  if (change) {
    m_reloaded = std::make_unique<SettingsImage>(m_settings);
    m_reloadedAt = change;
  }
  return true;
}

bool CZomakTask::VerifyWritesOn() {
  const std::optional<uint64_t> change = m_services.registry.ChangeCount();
  if (!change || change != m_verifyWritesReadAt) m_verifyWrites = ReadVerifyWrites(m_services.registry);
  m_verifyWritesReadAt = change;
  return m_verifyWrites;
}

void CZomakTask::SetProgressPos(int pos) {
  if (m_progressDlg) m_progressDlg->SetPos(pos);
}

void CZomakTask::OnRegisterConfigWindow(uint64_t wParam) {
  m_configWnd = wParam;
}

void CZomakTask::OnSetRate(uint64_t wParam) {
  if (!IsReportRateCode(wParam)) return;
  // The sender has stored this rate; a profile switch before the next apply must not store the old one.
  m_rateSetting = static_cast<uint32_t>(wParam);
  m_driver.Resume();
  if (!m_driver.SetReportRate(m_rateSetting) && m_driver.IsOpen())
    log::Warning("the report rate was not set");
  FollowLinkFault();
}

void CZomakTask::OnRestoreFactory() {
  m_driver.Resume();
  if (!m_driver.WriteKeyTable(m_tables.factoryTable) && m_driver.IsOpen()) {
    log::Warning("the factory key table was not written");
  }
  m_tables.combinationSlots.ReleaseAllCombinationSlots(m_driver);
  ClearAllMacros(m_driver);
  FollowLinkFault();
}

// The switch of the automatic watch, asked for by another program: the same store, message and apply, so
// the configuration application shows what the keyboard holds. Nothing changes (and nothing is applied)
// when the profile cannot be loaded or its settings cannot be stored: an apply would read the old ones.
int64_t CZomakTask::OnSwitchProfile(int64_t index) {
  if (index < 0 || index >= kProfileSlotCount) return kSwitchNotLoaded;
  std::unique_ptr<IRegistryUpdateLock> lock;
  const RegStatus locked = m_services.registry.LockForUpdate(kUpdateLockPatience, lock);
  if (locked == RegStatus::kBusy) return kSwitchBusy;
  if (locked != RegStatus::kSuccess) return kSwitchNotStored;
  const uint32_t previousSel = m_profileSel;
  auto previous = std::make_unique<SettingsImage>(m_settings);
  m_profileSel = static_cast<uint32_t>(index);
  RegStatus stored = RegStatus::kSuccess;
  const bool loaded = LoadProfile(m_profileSel, stored);
  if (!loaded || stored != RegStatus::kSuccess) {
    m_profileSel = previousSel;
    m_settings = *previous;
    if (!loaded) return kSwitchNotLoaded;
    return stored == RegStatus::kBusy ? kSwitchBusy : kSwitchNotStored;
  }
  lock.reset();  // the apply reads what is stored, whoever stores next
  PostToConfigWindow(kMsgProfileSwitched, 0, index);
  OnApplySettings(kApplyWithoutProgress);
  return kSwitchApplied;
}

void CZomakTask::VerifyApply(const WrittenTables& written) {
  DriverReadBack reader(m_driver);
  const std::vector<TableDifference> differences = CompareWithKeyboard(written, reader);
  if (differences.empty()) return;
  const std::string text =
      "The keyboard does not hold what was written to it:\n" + DescribeDifferences(differences);
  log::Warning("%s", text.c_str());
  m_services.messageBox.Show(Utf8ToUtf16(text), kProgramCaption, kMbOk | kMbIconWarning);
}

void CZomakTask::PostToConfigWindow(uint32_t msg, uint64_t wParam, int64_t lParam) {
  // A window that has gone makes the post fail, which changes nothing.
  if (m_configWnd != 0) PostMessage(m_configWnd, msg, wParam, lParam);
}

void CZomakTask::ShowCombinationWarning(WarningOwner owner) {
  m_services.combinationWarning.ShowModal(owner);
}

void CZomakTask::PostAssignmentReset(uint32_t keyCode) {
  PostToConfigWindow(kMsgAssignmentReset, m_handle, keyCode);
}

// ---- Automatic profile switching ----

void CZomakTask::BuildProgramList() {
  if (m_profileStore) j6::BuildProgramList(*m_profileStore, m_programList);
}

void CZomakTask::OnProfileTimer() {
  const std::optional<uint32_t> index =
      FindBoundProfile(m_programList, m_services.foreground.ForegroundProgramName());
  if (!index || *index == m_profileSel) return;
  // While another program changes the settings the switch waits for a later tick.
  std::unique_ptr<IRegistryUpdateLock> lock;
  if (m_services.registry.LockForUpdate(kUpdateLockPatience, lock) == RegStatus::kBusy) return;
  m_profileSel = *index;
  if (!SaveProfileSelection(m_services.registry, m_profileSel))
    log::Error("the profile selection was not stored");
  // The selection stays stored even when the profile cannot be loaded, so later ticks do not retry it.
  RegStatus stored = RegStatus::kSuccess;
  if (!LoadProfile(*index, stored)) return;
  // The switch goes on from the loaded settings; only the next start would miss them.
  if (stored != RegStatus::kSuccess) log::Error("the settings of the profile were not stored");
  lock.reset();
  PostToConfigWindow(kMsgProfileSwitched, 0, static_cast<int64_t>(*index));
  m_window->Deliver(kMsgApplySettings, 0, kApplyWithoutProgress);
}

bool CZomakTask::LoadProfile(uint32_t index, RegStatus& stored) {
  if (!m_profileStore ||
      !ReadProfileSettings(*m_profileStore, static_cast<int>(index), m_settings, m_services.messageBox)) {
    return false;
  }
  m_settings.rateSetting = m_rateSetting;
  m_settings.proSettingSel = m_profileSel;
  stored = WriteAllSettings(m_services.registry, m_settings);
  return true;
}

// ---- Tray ----

int64_t CZomakTask::OnTrayNotify(int64_t mouseMessage) {
  if (mouseMessage == kWmLButtonDblClk) OpenConfiguration();
  if (mouseMessage == kWmRButtonDown) m_services.tray.ShowMenu();
  return 0;
}

void CZomakTask::OpenConfiguration() {
  if (!CHidDevice::IsKeyboardPresent(m_services.usbBus)) {
    m_services.messageBox.Show(LangText(LangKey::str_msg4), kProgramCaption, kMbOk);
    return;
  }
  // The user is not told, as ever; the log says why nothing opened.
  if (!m_services.launcher.StartProgram(kConfigurationProgram, {})) {
    log::Error("%s could not be started", kConfigurationProgram);
  }
}

}  // namespace j6
