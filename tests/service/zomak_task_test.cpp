// The task window driven through its window: hot-plug and the retry of the link, the apply and its
// progress, the requests of the configuration application, and the automatic profile switch.
#include "service/zomak_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <QTimer>

#include "core/device_encoding.h"
#include "core/settings_store.h"
#include "expected_apply.h"
#include "platform/ini/private_profile.h"
#include "service/task_messages.h"
#include "service_test_support.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/manual_clock.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_combination_warning.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_pause.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/doubles/recording_progress_display.h"
#include "tests/support/doubles/scripted_foreground_program.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using devio::FakeDeviceOpener;
using testing::AppliedTables;
using testing::ExpectedApply;
using testing::FakeKeyboard;
using testing::PumpFor;
using testing::PumpUntil;

// A window standing in for the configuration application's main window.
struct ConfigWindow {
  struct Message {
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
  };
  std::vector<Message> received;
  MessageWindow window{u"5570K_Test_Config", [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
                         received.push_back({msg, wParam, lParam});
                         return int64_t{0};
                       }};

  int Count(uint32_t msg) const {
    int count = 0;
    for (const Message& message : received) count += message.msg == msg;
    return count;
  }
  std::optional<Message> Find(uint32_t msg) const {
    for (const Message& message : received) {
      if (message.msg == msg) return message;
    }
    return std::nullopt;
  }
};

KeyTable FactoryWithMarker() {
  return FactoryKeyTable();  // the factory table holds the marker already
}

class TaskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::TestApplication(); }

  void SetUp() override {
    exeDir = testing::MakeExeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    LoadLanguageStrings(LanguageApp::kService, exeDir);
    ASSERT_EQ(LoadKeyLayout(layout, exeDir), kKeyCount);
  }

  void TearDown() override {
    task.reset();
    PumpFor(20ms);  // lets the windows that ended go
  }

  CZomakTask& CreateTask() {
    task = std::make_unique<CZomakTask>(services, exeDir, exeDir, taskLayout, *taskSettings);
    task->SetDestroyedCallback([this] { ++destroyedCalls; });
    EXPECT_TRUE(task->CreateEx());
    return *task;
  }

  int64_t Send(uint32_t msg, uint64_t wParam, int64_t lParam) {
    return SendMessage(task->Handle(), msg, wParam, lParam);
  }

  int KeyIndex(uint32_t code) const {
    for (int i = 0; i < kKeyCount; ++i) {
      if (layout[i].code == code) return i;
    }
    ADD_FAILURE() << "no layout key with code " << code;
    return 0;
  }

  std::unique_ptr<SettingsImage> DefaultSettings() const {
    auto image = std::make_unique<SettingsImage>();
    ResetSettingsToDefaults(layout, *image);
    return image;
  }

  void Assign(SettingsImage& image, uint32_t code, uint32_t type, uint32_t value) const {
    WriteKeyAssignment(image.keySetting, KeyIndex(code), {code, type, value});
  }

  static void AddCombination(SettingsImage& image, std::array<uint8_t, 4> keys) {
    const uint32_t count = ReadCombCount(image.combSetting);
    tagCombKey comb;
    comb.keys = keys;
    WriteCombKey(image.combSetting, static_cast<int>(count), comb);
    WriteCombCount(image.combSetting, count + 1);
  }

  // One key more on a combination of its own than the keyboard has combination blocks.
  static constexpr uint32_t kNineKeys[] = {0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A};
  std::unique_ptr<SettingsImage> NineKeysOnCombinationsOfTheirOwn() const {
    auto image = DefaultSettings();
    for (int i = 0; i < 9; ++i) {
      AddCombination(*image, {0xA2, static_cast<uint8_t>(0x30 + i), 0, 0});
      Assign(*image, kNineKeys[i], TypeCombination, static_cast<uint32_t>(i));
    }
    return image;
  }

  static void AddMacro(SettingsImage& image, uint8_t keyCode, int32_t delay) {
    const uint32_t count = ReadMacroCount(image.macroSetting);
    tagMacroInfo info;
    info.loopCount = 2;
    info.eventCount = 2;
    info.events[0] = {keyCode, 0, delay};
    info.events[1] = {keyCode, 1, delay};
    WriteMacroInfo(image.macroSetting, static_cast<int>(count), info);
    WriteMacroCount(image.macroSetting, count + 1);
  }

  void Store(const SettingsImage& image) { ASSERT_TRUE(SaveAllSettings(registry, image)); }

  KeySettingBytes StoredKeySetting() {
    auto image = std::make_unique<SettingsImage>();
    EXPECT_TRUE(ReloadSettings(registry, *image));
    return image->keySetting;
  }

  // Requests with this control code, in order.
  std::vector<FakeDeviceOpener::Request> RequestsOf(uint32_t code) {
    std::vector<FakeDeviceOpener::Request> found;
    for (auto& request : opener.Requests()) {
      if (request.code == code) found.push_back(request);
    }
    return found;
  }

  void PlugKeyboard() { bus.Plug(usb::MakeDeviceInfo("KBD1", false)); }

  std::string exeDir;
  KeyLayout layout{};

  FakeKeyboard keyboard;
  FakeDeviceOpener opener{keyboard.Handler()};
  MemoryRegistry registry;
  usb::FakeUsbBus bus;
  ScriptedForegroundProgram foreground;
  RecordingMessageBox messageBox;
  RecordingProgressDisplay progress;
  RecordingCombinationWarning warning;
  NoTaskTray tray;
  RecordingProgramLauncher launcher;
  RecordingPause pause;
  TaskServices services{registry, opener,  bus,  foreground, messageBox,
                        progress, warning, tray, launcher,   pause};

  KeyLayout taskLayout{};
  std::unique_ptr<SettingsImage> taskSettings = std::make_unique<SettingsImage>();
  std::unique_ptr<CZomakTask> task;
  int destroyedCalls = 0;
};

// ---- Start-up and the end ----

TEST_F(TaskTest, StartUpReadsTheKeyboardWithoutRestoringTheMarkerOrSendingSettings) {
  WriteKeyEntry(keyboard.keyTable, kMarkerPosition, {0, 0, 0, 0});
  keyboard.combinations[3] = {0, 0xE0, 0, 0x1B, 0, 0, 0, 0};
  WriteKeyEntry(keyboard.keyTable, 10, {kKindCombination, 0, 3, 8});
  CZomakTask& t = CreateTask();

  EXPECT_EQ(FindWindow(kTaskWindowTitle), t.Handle());
  EXPECT_TRUE(t.LinkOpen());
  EXPECT_EQ(t.Tables().keyTable, keyboard.keyTable);
  // The slot of the combination the table refers to is taken over; nothing is written.
  EXPECT_TRUE(t.Tables().combinationSlots.Slots()[2].inUse);
  EXPECT_EQ(t.Tables().combinationSlots.Slots()[2].block, keyboard.combinations[3]);
  EXPECT_TRUE(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).empty());
  EXPECT_EQ(opener.Requests().size(), 2u);  // the key table and combination 3
  // The store was created with its defaults.
  EXPECT_EQ(StoredKeySetting(), DefaultSettings()->keySetting);
}

TEST_F(TaskTest, StartUpWithoutKeyboardLeavesTheLinkClosedAndStartsNoRetry) {
  opener.SetPresent(false);
  CZomakTask& t = CreateTask();
  PumpFor(250ms);  // a retry, were one started, would have tried by now
  EXPECT_FALSE(t.LinkOpen());
  EXPECT_FALSE(t.RetryTimerRunning());
  EXPECT_EQ(opener.Opens(), 0);
  EXPECT_EQ(t.Tables().keyTable, KeyTable{});
}

TEST_F(TaskTest, ADriverHostWithoutKeyboardAtStartUpLeavesTheLinkClosed) {
  keyboard.attached = false;
  CZomakTask& t = CreateTask();
  EXPECT_FALSE(t.LinkOpen());
  EXPECT_EQ(t.Tables().keyTable, KeyTable{});
}

TEST_F(TaskTest, CloseEndsTheWindowAndClosesTheConfigurationWindowAndTheDialogs) {
  ConfigWindow config;
  std::vector<uint32_t> progressMessages;
  MessageWindow progressWindow(std::u16string(kProgressWindowTitle), [&](uint32_t msg, uint64_t, int64_t) {
    progressMessages.push_back(msg);
    return int64_t{0};
  });
  CZomakTask& t = CreateTask();
  const WindowHandle handle = t.Handle();
  Send(kMsgRegisterConfigWindow, config.window.Handle(), 0);

  ASSERT_TRUE(PostMessage(handle, kWmClose, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return destroyedCalls == 1 && config.Count(kWmClose) == 1; }));
  EXPECT_FALSE(t.IsWindow());
  EXPECT_FALSE(t.LinkOpen());
  PumpUntil([&] { return !progressMessages.empty(); });
  EXPECT_EQ(progressMessages, std::vector<uint32_t>{kWmClose});
  EXPECT_TRUE(PumpUntil([] { return FindWindow(kTaskWindowTitle) == 0u; }));
  EXPECT_FALSE(PostMessage(handle, kMsgApplySettings, 0, 1));
}

TEST_F(TaskTest, TrayExitEndsTheServiceAndOpeningTheConfigurationNeedsTheKeyboard) {
  CZomakTask& t = CreateTask();
  Send(kMsgTrayNotify, 128, kWmLButtonDblClk);
  ASSERT_EQ(messageBox.shown.size(), 1u);
  EXPECT_EQ(messageBox.shown[0].text, LangText(LangKey::str_msg4));
  EXPECT_FALSE(messageBox.shown[0].text.empty());
  EXPECT_TRUE(launcher.started.empty());

  PlugKeyboard();
  Send(kWmCommand, kCmdOpenConfiguration, 0);
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0].fileName, "J6_Config");
  EXPECT_EQ(messageBox.shown.size(), 1u);

  Send(kWmCommand, kCmdExit, 0);
  EXPECT_FALSE(t.IsWindow());
  EXPECT_EQ(destroyedCalls, 1);
}

// ---- Hot-plug ----

TEST_F(TaskTest, RetryTimerConnectsOnceTheControlDeviceAppearsAndStops) {
  opener.SetPresent(false);
  CZomakTask& t = CreateTask();
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.RetryTimerRunning(); }));
  EXPECT_FALSE(t.LinkOpen());

  QTimer::singleShot(300ms, [&] { opener.SetPresent(true); });
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));
  EXPECT_FALSE(t.RetryTimerRunning());
  EXPECT_EQ(t.Tables().keyTable, FactoryWithMarker());
  EXPECT_EQ(opener.Opens(), 1);

  PumpFor(350ms);  // no further tries once connected
  EXPECT_EQ(opener.Opens(), 1);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_READ_KEYTABLE).size(), 2u);
}

TEST_F(TaskTest, RetryGoesOnWhileTheDriverHostHasNotTakenUpTheKeyboardYet) {
  keyboard.attached = false;
  opener.SetPresent(false);
  CZomakTask& t = CreateTask();
  opener.SetPresent(true);
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return opener.Opens() >= 2; }));
  EXPECT_FALSE(t.LinkOpen());
  EXPECT_TRUE(t.RetryTimerRunning());

  keyboard.attached = true;
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));
  EXPECT_FALSE(t.RetryTimerRunning());
  EXPECT_EQ(t.Tables().keyTable, FactoryWithMarker());
}

TEST_F(TaskTest, AnArrivalThatConnectsWhileTheRetryRunsEndsTheRetry) {
  opener.SetPresent(false);
  CZomakTask& t = CreateTask();
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.RetryTimerRunning(); }));

  opener.SetPresent(true);
  t.OnDeviceChange(DBT_DEVICEARRIVAL, {DBT_DEVTYP_DEVICEINTERFACE, "", usb::UsbInterfaceName("KBD1")});
  EXPECT_TRUE(t.LinkOpen());
  EXPECT_FALSE(t.RetryTimerRunning());
  PumpFor(300ms);  // no second connect from a retry still ticking
  EXPECT_EQ(opener.Opens(), 1);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_READ_KEYTABLE).size(), 2u);
}

TEST_F(TaskTest, AMissingMarkerIsWrittenOnceAndTheTableReadBack) {
  opener.SetPresent(false);
  WriteKeyEntry(keyboard.keyTable, kMarkerPosition, {0x00, 0x39, 0, 0});
  CZomakTask& t = CreateTask();
  opener.SetPresent(true);
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));

  auto codes = [&] {
    std::vector<uint32_t> list;
    for (const auto& request : opener.Requests()) list.push_back(request.code);
    return list;
  };
  EXPECT_EQ(codes(), (std::vector<uint32_t>{IOCTL_ZOKEY_READ_KEYTABLE, IOCTL_ZOKEY_WRITE_KEYTABLE,
                                            IOCTL_ZOKEY_READ_KEYTABLE}));
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, kMarkerPosition), (KeyEntry{0x70, 0xFF, 0, 0}));
  EXPECT_EQ(t.Tables().keyTable, keyboard.keyTable);
  // Only the marker changed.
  KeyTable expected = FactoryKeyTable();
  EXPECT_EQ(keyboard.keyTable, expected);

  bus.Unplug("KBD1");
  ASSERT_TRUE(PumpUntil([&] { return !t.LinkOpen(); }));
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).size(), 1u);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_READ_KEYTABLE).size(), 4u);
}

TEST_F(TaskTest, RemovalClosesTheLinkAndTheRegisteredWindowAndTheNextArrivalReconnects) {
  PlugKeyboard();
  CZomakTask& t = CreateTask();
  ConfigWindow config;
  Send(kMsgRegisterConfigWindow, config.window.Handle(), 0);
  EXPECT_EQ(t.ConfigWindow(), config.window.Handle());
  ASSERT_TRUE(t.LinkOpen());

  bus.Unplug("KBD1");
  ASSERT_TRUE(PumpUntil([&] { return config.Count(kWmClose) == 1; }));
  EXPECT_FALSE(t.LinkOpen());

  // A registered window that has gone: the post fails and nothing else happens.
  Send(kMsgRegisterConfigWindow, config.window.Handle() + 999, 0);
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));
  bus.Unplug("KBD1");
  ASSERT_TRUE(PumpUntil([&] { return !t.LinkOpen(); }));
  EXPECT_TRUE(t.IsWindow());
  EXPECT_EQ(config.Count(kWmClose), 1);
}

TEST_F(TaskTest, OtherUsbDevicesAreIgnored) {
  opener.SetPresent(false);
  CZomakTask& t = CreateTask();
  usb::UsbDeviceInfo mouse;
  mouse.serial = "M1";
  mouse.usbInterfaceName = "\\\\?\\USB#VID_046D&PID_C077#M1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  mouse.hidInterfaceName = "\\\\?\\HID#VID_046D&PID_C077#M1";
  opener.SetPresent(true);
  bus.Plug(mouse);
  PumpFor(300ms);  // time for a connect the mouse must not cause
  EXPECT_FALSE(t.LinkOpen());
  EXPECT_FALSE(t.RetryTimerRunning());
  EXPECT_EQ(opener.Opens(), 0);

  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));
  bus.Unplug("M1");
  PumpFor(100ms);  // time for a disconnect the mouse must not cause
  EXPECT_TRUE(t.LinkOpen());
  // A second arrival while connected is ignored as well.
  t.OnDeviceChange(DBT_DEVICEARRIVAL, {DBT_DEVTYP_DEVICEINTERFACE, "", usb::UsbInterfaceName("KBD1")});
  EXPECT_EQ(opener.Opens(), 1);
  // So is a header of another type.
  t.OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, {3, "", usb::UsbInterfaceName("KBD1")});
  EXPECT_TRUE(t.LinkOpen());
}

// ---- Links that break ----

// A request a run of requests can count on: the link the task sends them through is open and whole.
TEST_F(TaskTest, AnApplyThatFindsTheDriverHostGoneStopsThereAndIsMadeAgainOnceTheHostServes) {
  ManualClock clock;  // only to read the requests' deadlines
  ScopedClock useIt(clock);
  PlugKeyboard();
  CZomakTask& t = CreateTask();
  ASSERT_TRUE(t.LinkOpen());
  const auto settings = DefaultSettings();
  AddMacro(*settings, 0x41, 10);
  Assign(*settings, 0x41, TypeMacro, 0);
  Store(*settings);
  const size_t before = opener.Requests().size();
  int requests = 0;
  keyboard.onRequest = [&](uint32_t) {
    if (++requests == 5) {  // the host goes after answering this one
      opener.BreakOpenHandles();
      opener.SetPresent(false);
    }
  };
  EXPECT_EQ(Send(kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  EXPECT_EQ(opener.Requests().size(), before + 5);  // none after the one that found the link gone
  for (const auto& request : opener.Requests()) {
    EXPECT_EQ(request.deadline, Deadline::At(clock.Now() + devio::kControlRequestLimit));
  }
  EXPECT_FALSE(t.LinkOpen());
  EXPECT_TRUE(t.RetryTimerRunning());
  EXPECT_TRUE(t.ApplyCutShort());

  keyboard.onRequest = nullptr;
  opener.SetPresent(true);
  const AppliedTables expected = ExpectedApply(*settings, FactoryWithMarker());
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen() && !t.ApplyCutShort(); }));
  EXPECT_FALSE(t.RetryTimerRunning());
  EXPECT_EQ(keyboard.keyTable, expected.keyTable);
  EXPECT_EQ(keyboard.macros[1], expected.macros.at(1));
}

TEST_F(TaskTest, ADriverHostThatStopsAnsweringIsNotAskedAgainUntilItResponds) {
  PlugKeyboard();
  CZomakTask& t = CreateTask();
  Store(*DefaultSettings());
  const size_t before = opener.Requests().size();
  opener.SetHostStopped(true);
  EXPECT_EQ(Send(kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  EXPECT_FALSE(t.LinkOpen());
  EXPECT_TRUE(t.RetryTimerRunning());
  PumpFor(350ms);  // several retries: none opens the device again, so none waits for the host
  EXPECT_EQ(opener.Opens(), 1);
  EXPECT_EQ(Send(kMsgSetRate, 2, 0), 0);
  EXPECT_EQ(opener.Requests().size(), before);

  opener.SetHostStopped(false);
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen() && !t.ApplyCutShort(); }));
  EXPECT_EQ(opener.Opens(), 2);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).size(), 1u);  // the apply, made again
}

TEST_F(TaskTest, AKeyboardThatDoesNotAnswerEndsTheApplyAtItsFirstRequestAndKeepsTheLink) {
  PlugKeyboard();
  CZomakTask& t = CreateTask();
  Store(*DefaultSettings());
  const size_t before = opener.Requests().size();
  keyboard.failWith = STATUS_IO_TIMEOUT;
  EXPECT_EQ(Send(kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  EXPECT_EQ(opener.Requests().size(), before + 1);
  EXPECT_TRUE(t.LinkOpen());
  EXPECT_FALSE(t.RetryTimerRunning());
  EXPECT_TRUE(t.ApplyCutShort());
  // The next request is tried again, on its own.
  Send(kMsgSetRate, 2, 0);
  EXPECT_EQ(opener.Requests().size(), before + 2);

  // A request that fails otherwise (a stall) does not end the apply.
  keyboard.failWith = STATUS_UNSUCCESSFUL;
  EXPECT_EQ(Send(kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  EXPECT_EQ(opener.Requests().size(), before + 2 + 20);  // 8 combinations, 11 macros, the key table
}

TEST_F(TaskTest, AnApplyAnUnplugCutShortIsMadeAgainOnTheNextArrivalAndAWholeOneIsNot) {
  PlugKeyboard();
  CZomakTask& t = CreateTask();
  Store(*DefaultSettings());
  int requests = 0;
  keyboard.onRequest = [&](uint32_t) {
    if (++requests == 10) bus.Unplug("KBD1");  // the driver host answers on, without the keyboard
  };
  EXPECT_EQ(Send(kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  EXPECT_TRUE(t.ApplyCutShort());
  keyboard.onRequest = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return !t.LinkOpen(); }));
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).size(), 2u);
  EXPECT_FALSE(t.ApplyCutShort());

  // After a whole apply, connecting only reads the keyboard back.
  bus.Unplug("KBD1");
  ASSERT_TRUE(PumpUntil([&] { return !t.LinkOpen(); }));
  PlugKeyboard();
  ASSERT_TRUE(PumpUntil([&] { return t.LinkOpen(); }));
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).size(), 2u);
}

// ---- Applying settings ----

TEST_F(TaskTest, ApplyWithoutProgressSendsTheRequestsInOrderAndTheKeyTableLast) {
  auto image = DefaultSettings();
  AddCombination(*image, {0xA2, 0x43, 0, 0});
  AddMacro(*image, 0x41, 100);
  Assign(*image, 0x42, TypeCombination, 0);
  Assign(*image, 0x44, TypeMacro, 0);
  Assign(*image, 0x45, TypeMedia, 1);
  Store(*image);
  CZomakTask& t = CreateTask();
  const size_t before = opener.Requests().size();

  EXPECT_EQ(Send(kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  EXPECT_TRUE(progress.events.empty());
  EXPECT_TRUE(pause.pauses.empty());

  const auto all = opener.Requests();
  std::vector<FakeDeviceOpener::Request> requests(all.begin() + static_cast<long>(before), all.end());
  ASSERT_GE(requests.size(), 8u + 11u + 1u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(requests[i].code, IOCTL_ZOKEY_WRITE_COMB);
    EXPECT_EQ(requests[i].input, (std::vector<uint8_t>{static_cast<uint8_t>(i + 1), 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(requests[8 + i].code, IOCTL_ZOKEY_WRITE_MACRO);
    EXPECT_EQ(requests[8 + i].input[0], i + 1);
  }
  EXPECT_EQ(requests.back().code, IOCTL_ZOKEY_WRITE_KEYTABLE);

  const AppliedTables expected = ExpectedApply(*image, FactoryWithMarker());
  EXPECT_EQ(keyboard.keyTable, expected.keyTable);
  EXPECT_EQ(t.Tables().keyTable, expected.keyTable);
  EXPECT_EQ(keyboard.combinations, expected.combinations);
  EXPECT_EQ(keyboard.macros, expected.macros);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, *PositionOfKey(0x45)), (KeyEntry{4, 0, 0x00, 0xCD}));
}

TEST_F(TaskTest, ApplyWithProgressAndNoKeyboardShowsEveryPositionAndSendsNothing) {
  opener.SetPresent(false);
  CreateTask();
  EXPECT_EQ(Send(kMsgApplySettings, 0, 0), 1);

  using Kind = RecordingProgressDisplay::Kind;
  EXPECT_EQ(progress.events, (std::vector<RecordingProgressDisplay::Event>{{Kind::kShown},
                                                                           {Kind::kPos, 10},
                                                                           {Kind::kPos, 40},
                                                                           {Kind::kPos, 60},
                                                                           {Kind::kPos, 80},
                                                                           {Kind::kPos, 100},
                                                                           {Kind::kDestroyed}}));
  EXPECT_EQ(pause.pauses, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 1000ms, 1000ms}));
  EXPECT_TRUE(opener.Requests().empty());
  // Any lParam other than 1 shows the window.
  EXPECT_EQ(Send(kMsgApplySettings, 0, 7), 1);
  EXPECT_EQ(progress.Positions().size(), 10u);
}

TEST_F(TaskTest, ApplyRereadsTheStoreAndRebuildsTheProgramList) {
  CZomakTask& t = CreateTask();
  auto image = DefaultSettings();
  Assign(*image, 0x41, TypeSingleKey, 0x42);
  image->rateSetting = 2;
  image->proSettingSel = 4;
  Store(*image);
  fs::remove_all(exeDir + "Profile");

  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x05, 0, 0}));
  EXPECT_EQ(t.RateSetting(), 2u);
  EXPECT_EQ(t.ProfileSel(), 4u);
  EXPECT_TRUE(fs::exists(exeDir + "Profile/" + Utf16ToUtf8(LangText(LangKey::str_profile_title)) + " 7.pro"));
}

TEST_F(TaskTest, EveryApplyTakesTheStoreAsItIsThen) {
  auto image = DefaultSettings();
  Assign(*image, 0x41, TypeSingleKey, 0x42);
  image->rateSetting = 2;
  Store(*image);
  CZomakTask& t = CreateTask();
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x05, 0, 0}));

  // A rate that was sent but not stored gives way to the stored one, the store unchanged meanwhile.
  Send(kMsgSetRate, 8, 0);
  EXPECT_EQ(t.RateSetting(), 8u);
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  EXPECT_EQ(t.RateSetting(), 2u);

  Assign(*image, 0x41, TypeSingleKey, 0x43);
  Store(*image);
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x06, 0, 0}));
}

TEST_F(TaskTest, RateRequestsOutsideOneTwoAndEightSendNothing) {
  CZomakTask& t = CreateTask();
  const size_t before = opener.Requests().size();
  for (uint64_t code : {0ull, 3ull, 4ull, 16ull, 0x100000001ull, 0x100000008ull}) Send(kMsgSetRate, code, 0);
  EXPECT_EQ(opener.Requests().size(), before);
  Send(kMsgSetRate, 2, 0);
  EXPECT_EQ(keyboard.rate, 2);
  Send(kMsgSetRate, 1, 0);
  EXPECT_EQ(keyboard.rate, 1);
  // The sender stores the rate; the service only remembers the last one sent, so a profile switch before
  // the next apply does not store the old one again.
  EXPECT_EQ(t.RateSetting(), 1u);
}

TEST_F(TaskTest, UnknownMessagesAndOutsideDeviceChangesChangeNothing) {
  CZomakTask& t = CreateTask();
  const size_t before = opener.Requests().size();
  for (uint32_t msg : {0x603u, 0x611u, 0x654u, kWmDeviceChange, kWmWtsSessionChange, 0x600u, kWmCommand}) {
    EXPECT_EQ(Send(msg, DBT_DEVICEREMOVECOMPLETE, 0x1234), 0) << msg;
  }
  Send(kWmTimer, 77, 0);
  PumpFor(50ms);  // anything those messages queued runs, and must reach no device
  EXPECT_EQ(opener.Requests().size(), before);
  EXPECT_TRUE(t.IsWindow());
  EXPECT_TRUE(t.LinkOpen());
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_TRUE(messageBox.shown.empty());
}

TEST_F(TaskTest, RestoreWritesTheFactoryStateAndTheNextApplyPutsTheStoredAssignmentsBack) {
  auto image = DefaultSettings();
  AddCombination(*image, {0xA2, 0x43, 0, 0});
  AddMacro(*image, 0x41, 300);
  Assign(*image, 0x42, TypeCombination, 0);
  Assign(*image, 0x44, TypeMacro, 0);
  Assign(*image, 0x46, TypeMouse, 10);
  Store(*image);
  CreateTask();
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  const AppliedTables applied{keyboard.keyTable, keyboard.combinations, keyboard.macros};
  ASSERT_NE(applied.keyTable, FactoryKeyTable());

  Send(kMsgRestoreFactory, 0, 0);
  EXPECT_EQ(keyboard.keyTable, FactoryKeyTable());
  for (const auto& [number, block] : keyboard.combinations) EXPECT_EQ(block, CombinationBlock{}) << number;
  for (const auto& [number, block] : keyboard.macros) EXPECT_EQ(block, MacroBlock{}) << number;
  EXPECT_EQ(StoredKeySetting(), image->keySetting);

  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  EXPECT_EQ(keyboard.keyTable, applied.keyTable);
  EXPECT_EQ(keyboard.combinations, applied.combinations);
  EXPECT_EQ(keyboard.macros, applied.macros);
}

TEST_F(TaskTest, TwoKeysOnOneCombinationShareOneBlockWrittenOnce) {
  auto image = DefaultSettings();
  AddCombination(*image, {0xA2, 0xA0, 0x53, 0});
  Assign(*image, 0x42, TypeCombination, 0);
  Assign(*image, 0x43, TypeCombination, 0);
  Store(*image);
  CreateTask();
  const size_t before = opener.Requests().size();
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);

  const CombinationBlock block = EncodeCombination(ReadCombKey(image->combSetting, 0));
  int blockWrites = 0;
  int number = 0;
  const auto all = opener.Requests();
  for (size_t i = before; i < all.size(); ++i) {
    if (all[i].code != IOCTL_ZOKEY_WRITE_COMB) continue;
    if (std::equal(block.begin(), block.end(), all[i].input.begin() + 1)) {
      ++blockWrites;
      number = all[i].input[0];
    }
  }
  EXPECT_EQ(blockWrites, 1);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).size(), 1u);
  const KeyEntry shared = {kKindCombination, 0, static_cast<uint8_t>(number), 8};
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, *PositionOfKey(0x42)), shared);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, *PositionOfKey(0x43)), shared);
}

TEST_F(TaskTest, ANinthCombinationShowsTheWarningAndTellsTheConfigurationWhichKeyWasReset) {
  Store(*NineKeysOnCombinationsOfTheirOwn());
  CZomakTask& t = CreateTask();
  ConfigWindow config;
  Send(kMsgRegisterConfigWindow, config.window.Handle(), 0);
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);

  EXPECT_EQ(warning.shown, std::vector<WarningOwner>{WarningOwner::None});
  ASSERT_TRUE(PumpUntil([&] { return config.Count(kMsgAssignmentReset) == 1; }));
  const auto reset = *config.Find(kMsgAssignmentReset);
  EXPECT_EQ(reset.wParam, t.Handle());
  // Keys are visited in layout order: the last of the nine there is the one left without a block.
  uint32_t lastVisited = kNineKeys[0];
  for (uint32_t code : kNineKeys) {
    if (KeyIndex(code) > KeyIndex(lastVisited)) lastVisited = code;
  }
  EXPECT_EQ(reset.lParam, lastVisited);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).size(), 1u);
  // The store keeps the assignment until the configuration application stores the reset.
  EXPECT_EQ(ReadKeyAssignment(StoredKeySetting(), KeyIndex(lastVisited)).type, TypeCombination);
}

TEST_F(TaskTest, AResetOfTheTranslationLastsOnlyUntilTheNextApply) {
  Store(*NineKeysOnCombinationsOfTheirOwn());
  CreateTask();
  ConfigWindow config;
  Send(kMsgRegisterConfigWindow, config.window.Handle(), 0);
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  const KeyTable first = keyboard.keyTable;
  const size_t combinationWrites = RequestsOf(IOCTL_ZOKEY_WRITE_COMB).size();

  // Nothing was stored meanwhile: the next apply starts again from the stored assignments, not from
  // the image the last one reset a key in, and so resets the same key again.
  Send(kMsgApplySettings, 0, kApplyWithoutProgress);
  EXPECT_EQ(warning.shown.size(), 2u);
  ASSERT_TRUE(PumpUntil([&] { return config.Count(kMsgAssignmentReset) == 2; }));
  EXPECT_EQ(keyboard.keyTable, first);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_COMB).size(), 2 * combinationWrites);
}

// ---- Automatic profile switching ----

class ProfileSwitchTest : public TaskTest {
 protected:
  std::string Title() const { return Utf16ToUtf8(LangText(LangKey::str_profile_title)); }
  std::string ProfilePath(int slot) const {
    return exeDir + "Profile/" + Title() + " " + std::to_string(slot + 1) + ".pro";
  }

  // Writes the slot's default file with a binding and one assignment of its own.
  void BindProfile(int slot, const std::u16string& program, uint32_t singleKey) {
    auto image = std::make_unique<tagProfileFile>();
    SetNameText(image->name, Utf8ToUtf16(Title() + " " + std::to_string(slot + 1)));
    SetNameText(image->program, program);
    image->autoSwitch = 1;
    BuildDefaultKeySetting(layout, image->keys);
    WriteKeyAssignment(image->keys, KeyIndex(0x41), {0x41, TypeSingleKey, singleKey});
    fs::create_directories(exeDir + "Profile");
    std::error_code ec;
    ASSERT_TRUE(WriteProfileFile(ProfilePath(slot), *image, ec)) << ec.message();
  }

  // One watch tick.
  void Tick() { Send(kWmTimer, kProfileTimerId, 0); }

  uint32_t StoredSelection() {
    auto image = std::make_unique<SettingsImage>();
    EXPECT_TRUE(ReloadSettings(registry, *image));
    return image->proSettingSel;
  }
};

TEST_F(ProfileSwitchTest, WithoutProfileIndexSevenDefaultFilesAndTheIndexAreWritten) {
  CZomakTask& t = CreateTask();
  const std::string index = exeDir + "Profile.ini";
  for (int slot = 0; slot < kProfileSlotCount; ++slot) {
    const std::string path = ProfilePath(slot);
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fs::file_size(path), kProfileFileSize);
    auto image = std::make_unique<tagProfileFile>();
    std::error_code ec;
    ASSERT_TRUE(ReadProfileFile(path, *image, ec));
    EXPECT_EQ(Utf16ToUtf8(NameText(image->name)), Title() + " " + std::to_string(slot + 1));
    EXPECT_EQ(image->keys, DefaultSettings()->keySetting);
    EXPECT_EQ(image->autoSwitch, 0u);
    EXPECT_EQ(Utf16ToUtf8(GetPrivateProfileString(u"Profiles", u"Profile" + Widen(std::to_string(slot + 1)),
                                                  u"", index)),
              path);
  }
  EXPECT_EQ(t.Programs(), ProgramList{});
}

// Another program's switch answers what happened: a switch whose settings the hive does not take changes
// nothing and applies nothing, since an apply would read the old settings.
TEST_F(ProfileSwitchTest, ASwitchAskedForAnswersWhetherItWasStoredAndApplied) {
  BindProfile(2, u"/usr/bin/editor", 0x44);
  CZomakTask& t = CreateTask();
  EXPECT_EQ(Send(kMsgSwitchProfile, 0, 2), kSwitchApplied);
  EXPECT_EQ(t.ProfileSel(), 2u);
  EXPECT_EQ(StoredSelection(), 2u);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x07, 0, 0}));  // D, from profile 3

  registry.SetFailing(true);
  const size_t requests = opener.Requests().size();
  EXPECT_EQ(Send(kMsgSwitchProfile, 0, 0), kSwitchNotStored);
  EXPECT_EQ(t.ProfileSel(), 2u);
  EXPECT_EQ(opener.Requests().size(), requests);
  registry.SetFailing(false);
  EXPECT_EQ(StoredSelection(), 2u);
  EXPECT_EQ(Send(kMsgSwitchProfile, 0, 7), kSwitchNotLoaded);
  EXPECT_EQ(t.ProfileSel(), 2u);
}

TEST_F(ProfileSwitchTest, TwoProfilesBoundToOneProgramTheLowerNumberWins) {
  BindProfile(4, u"/opt/games/game.bin", 0x43);
  BindProfile(1, u"/usr/local/bin/game.bin", 0x42);
  CZomakTask& t = CreateTask();
  EXPECT_EQ(NameText(t.Programs()[0].program), u"game.bin");
  EXPECT_EQ(t.Programs()[0].profileIndex, 1u);
  EXPECT_EQ(t.Programs()[1].profileIndex, 4u);

  foreground.SetScript({u"game.bin"});
  Tick();
  EXPECT_EQ(t.ProfileSel(), 1u);
  EXPECT_EQ(StoredSelection(), 1u);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x05, 0, 0}));  // B, from profile 2
}

TEST_F(ProfileSwitchTest, ProgramNamesMatchWhateverTheirLetterCase) {
  BindProfile(2, u"/home/user/Games/Frogger.EXE", 0x44);
  CZomakTask& t = CreateTask();
  foreground.SetScript({u"frogger.exe"});
  Tick();
  EXPECT_EQ(t.ProfileSel(), 2u);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x07, 0, 0}));
}

TEST_F(ProfileSwitchTest, TheSwitchIsPostedBeforeTheKeyboardIsUpdatedAndHappensOnce) {
  BindProfile(3, u"/usr/bin/editor", 0x45);
  CZomakTask& t = CreateTask();
  ConfigWindow config;
  Send(kMsgRegisterConfigWindow, config.window.Handle(), 0);
  bool postedBeforeFirstWrite = false;
  bool sawWrite = false;
  keyboard.onRequest = [&](uint32_t code) {
    if (sawWrite || code == IOCTL_ZOKEY_READ_KEYTABLE || code == IOCTL_ZOKEY_READ_COMB) return;
    sawWrite = true;
    QCoreApplication::sendPostedEvents(&config.window);  // delivers what was posted so far
    postedBeforeFirstWrite = config.Count(kMsgProfileSwitched) == 1;
  };
  foreground.SetScript({u"bash", u"editor", u"editor", u"bash", u"editor"});
  Tick();
  EXPECT_FALSE(sawWrite);
  const size_t beforeSwitch = opener.Requests().size();
  Tick();
  EXPECT_TRUE(postedBeforeFirstWrite);
  const auto switched = config.Find(kMsgProfileSwitched);
  ASSERT_TRUE(switched);
  EXPECT_EQ(switched->wParam, 0u);
  EXPECT_EQ(switched->lParam, 3);
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x08, 0, 0}));
  EXPECT_TRUE(progress.events.empty());

  // The selected profile stays in front, then leaves and comes back: nothing more goes to the keyboard.
  const size_t afterSwitch = opener.Requests().size();
  EXPECT_GT(afterSwitch, beforeSwitch);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(opener.Requests().size(), afterSwitch);
  EXPECT_EQ(config.Count(kMsgProfileSwitched), 1);
  EXPECT_EQ(t.ProfileSel(), 3u);
}

TEST_F(ProfileSwitchTest, TheWatchRunsOnItsOwnEveryHalfSecond) {
  BindProfile(5, u"/usr/bin/watched", 0x46);
  CZomakTask& t = CreateTask();
  foreground.SetScript({u"watched"});
  ASSERT_TRUE(PumpUntil([&] { return t.ProfileSel() == 5u; }));
  EXPECT_EQ(ReadKeyEntry(keyboard.keyTable, 10), (KeyEntry{0, 0x09, 0, 0}));
}

TEST_F(ProfileSwitchTest, AShortOrUnreadableProfileChangesOnlyTheSelectionAndShowsItsError) {
  BindProfile(2, u"/usr/bin/shorty", 0x44);
  BindProfile(4, u"/usr/bin/gone", 0x44);
  auto image = DefaultSettings();
  Assign(*image, 0x41, TypeSingleKey, 0x5A);
  Store(*image);
  CZomakTask& t = CreateTask();
  ConfigWindow config;
  Send(kMsgRegisterConfigWindow, config.window.Handle(), 0);
  fs::resize_file(ProfilePath(2), kProfileFileSize - 1);
  // The index names a file that is gone by the time of the switch.
  const std::string missing = exeDir + "Profile/moved away.pro";
  ASSERT_TRUE(
      WritePrivateProfileString(u"Profiles", u"Profile5", Utf8ToUtf16(missing), exeDir + "Profile.ini"));
  const size_t before = opener.Requests().size();

  foreground.SetScript({u"shorty", u"shorty", u"gone"});
  Tick();
  EXPECT_EQ(t.ProfileSel(), 2u);
  EXPECT_EQ(StoredSelection(), 2u);
  ASSERT_EQ(messageBox.shown.size(), 1u);
  EXPECT_NE(messageBox.shown[0].text.find(Utf8ToUtf16(ProfilePath(2))), std::u16string::npos);
  EXPECT_EQ(StoredKeySetting(), image->keySetting);
  Tick();  // no retry
  EXPECT_EQ(messageBox.shown.size(), 1u);

  Tick();
  EXPECT_EQ(t.ProfileSel(), 4u);
  ASSERT_EQ(messageBox.shown.size(), 2u);
  EXPECT_NE(messageBox.shown[1].text.find(Utf8ToUtf16(missing)), std::u16string::npos);
  EXPECT_EQ(StoredKeySetting(), image->keySetting);

  PumpFor(50ms);  // anything the failed switch queued runs, and must reach neither device nor window
  EXPECT_EQ(opener.Requests().size(), before);
  EXPECT_EQ(config.Count(kMsgProfileSwitched), 0);
}

TEST_F(ProfileSwitchTest, UnboundOrUnknownProgramsLeaveTheSelection) {
  BindProfile(6, u"/usr/bin/bound", 0x44);
  BindProfile(3, u"/usr/bin/cut-short", 0x44);
  fs::resize_file(ProfilePath(3), 2000);  // a file that cannot be read whole binds nothing
  CZomakTask& t = CreateTask();
  EXPECT_EQ(NameText(t.Programs()[0].program), u"bound");
  EXPECT_EQ(t.Programs()[1], ProgramRecord{});
  foreground.SetScript({u"cut-short"});
  Tick();
  foreground.SetScript({std::u16string(kUnknownProgram), u"unbound", u"", u"bound.exe"});
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(t.ProfileSel(), 0u);
  EXPECT_EQ(RequestsOf(IOCTL_ZOKEY_WRITE_KEYTABLE).size(), 0u);
}

}  // namespace
}  // namespace j6
