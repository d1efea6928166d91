// The main window with the real service, driver host and emulated keyboard in processes of their own:
// OK applies and waits, rate and restore reach the keyboard, unplugging the keyboard closes the window,
// and a service that starts after the window still learns of it.
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/controls/dlg_rate.h"
#include "config/controls/dlg_restore.h"
#include "core/device_tables.h"
#include "core/write_check.h"
#include "emulator/keyboard_flash.h"
#include "platform/devio/device_io.h"
#include "platform/process/program_launcher.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/win/program_messages.h"
#include "service/usb_driver.h"
#include "tests/config_app/config_fixture.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/find_child.h"
#include "tests/support/rig.h"

namespace j6::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What crosses processes gets a generous limit: every test runs at once on a loaded machine.
constexpr auto kAcrossProcesses = 30s;

class ConfigProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::PrepareHeadlessSession(); }

  ConfigProcessTest() {
    fs::remove_all(UserDataDir());
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kConfig, rig.ExeDir()).fault, "");
    profileFolder = UserDataDir();
    fs::create_directories(profileFolder);
  }

  void StartKeyboard() {
    rig.StartKeyboard();
    ASSERT_TRUE(PumpUntil([&] { return usb::IsKeyboardPresent(*bus); }, kAcrossProcesses)) << rig.Logs();
  }
  void StartDriverHost() {
    rig.StartDriverHost();
    const auto opener = devio::CreateDeviceOpener();
    CUSBDriver link(*opener);
    KeyTable table{};
    ASSERT_TRUE(PumpUntil(
        [&] {
          if (!link.IsOpen() && !link.OpenDevice()) return false;
          const KeyTableRead read = link.ReadKeyTable(table);
          if (read == KeyTableRead::kFailed) link.CloseDevice();
          return read == KeyTableRead::kRead;
        },
        kAcrossProcesses))
        << rig.Logs();
  }
  // The service's task window; 0 when it did not appear. The event loop runs meanwhile, as a service
  // that learns of an open window sends to it.
  WindowHandle StartService() {
    const pid_t pid = rig.StartService().Pid();
    WindowHandle found = 0;
    PumpUntil(
        [&] {
          found = FindWindow(kTaskWindowTitle);
          return found != 0 && WindowProcessId(found) == pid;
        },
        kAcrossProcesses);
    return found != 0 && WindowProcessId(found) == pid ? found : 0;
  }
  void OpenWindow() {
    window = std::make_unique<C5570K_ConfigDlg>(
        ConfigServices{rig.ExeDir(), profileFolder, hive, *bus, messageBox, launcher, fileDialogs});
    EXPECT_TRUE(window->Initialise());
    window->open();
    PumpEvents();
  }
  // The three programs started and the window open, with the service's link up.
  void StartAllAndOpen() {
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    ASSERT_NO_FATAL_FAILURE(StartDriverHost());
    serviceWindow = StartService();
    ASSERT_NE(serviceWindow, 0u) << rig.Logs();
    OpenWindow();
    ASSERT_TRUE(ServiceLinkUp()) << rig.Logs();
  }
  emulator::KeyboardState Keyboard() const { return rig.KeyboardState(); }
  // The service's link comes up on its own time: applies without progress until the keyboard holds the
  // window's settings.
  bool ServiceLinkUp() {
    const WrittenTables expected = ExpectedApply(window->Settings(), FactoryKeyTable());
    return PumpUntil(
        [&] {
          SendMessage(serviceWindow, kMsgApplySettings, 0, kApplyWithoutProgress);
          return Keyboard().keyTable == expected.keyTable;
        },
        kAcrossProcesses);
  }

  // First: it removes the hive the test's own opens next.
  test::ServiceRig rig{::testing::UnitTest::GetInstance()->current_test_info()->name(), "CFG0001"};
  std::string profileFolder;
  SqliteRegistry hive{SqliteRegistry::UserHivePath()};
  std::unique_ptr<usb::IUsbBus> bus = usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
  RecordingMessageBox messageBox;
  RecordingProgramLauncher launcher;
  RecordingFileDialogs fileDialogs;
  WindowHandle serviceWindow = 0;
  std::unique_ptr<C5570K_ConfigDlg> window;
};

TEST_F(ConfigProcessTest, OkReturnsAfterTheApplyAndTheKeyboardHoldsTheWindowsTable) {
  ASSERT_NO_FATAL_FAILURE(StartAllAndOpen());
  C5570K_ConfigDlg& w = *window;
  // A key becomes another key: Caps Lock gives A.
  const int caps = w.Keyboard().IndexOfCode(0x14);
  ASSERT_GE(caps, 0);
  KeyAssignment& entry = w.KeyTable().Lookup(0x14);
  entry.type = 2;
  entry.value = 0x41;
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "okButton"), Qt::LeftButton);
  // The send returned once the service had applied: the keyboard holds the table now.
  const WrittenTables expected = ExpectedApply(w.Settings(), FactoryKeyTable());
  EXPECT_EQ(Keyboard().keyTable, expected.keyTable);
  EXPECT_NE(expected.keyTable, FactoryKeyTable());
  EXPECT_TRUE(PumpUntil([&] { return !w.isVisible(); }, kAcrossProcesses));
}

TEST_F(ConfigProcessTest, RateAndRestoreReachTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(StartAllAndOpen());
  C5570K_ConfigDlg& w = *window;
  WhenModalOpens([](QWidget& modal) {
    auto& rate = dynamic_cast<CDlgRate&>(modal);
    QTest::mouseClick(&rate.Choice(1), Qt::LeftButton);
    QTest::mouseClick(&rate.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "rateButton"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return Keyboard().rateCode == 2; }, kAcrossProcesses));

  KeyAssignment& entry = w.KeyTable().Lookup(0x14);
  entry.type = 2;
  entry.value = 0x41;
  ASSERT_TRUE(w.Save(C5570K_ConfigDlg::SaveVariant::kKey));
  ASSERT_TRUE(PumpUntil([&] { return Keyboard().keyTable != FactoryKeyTable(); }, kAcrossProcesses));
  WhenModalOpens([](QWidget& modal) {
    QTest::mouseClick(&dynamic_cast<CDlgRestore&>(modal).OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "restoreButton"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return Keyboard().keyTable == FactoryKeyTable() && Keyboard().rateCode == 8; },
                        kAcrossProcesses));
}

TEST_F(ConfigProcessTest, AServiceStartedLateLearnsOfTheWindowAndUnpluggingClosesIt) {
  ASSERT_NO_FATAL_FAILURE(StartKeyboard());
  ASSERT_NO_FATAL_FAILURE(StartDriverHost());
  OpenWindow();
  C5570K_ConfigDlg& w = *window;
  EXPECT_EQ(w.ServiceWindow(), 0u);
  serviceWindow = StartService();
  ASSERT_NE(serviceWindow, 0u) << rig.Logs();
  ASSERT_TRUE(ServiceLinkUp()) << rig.Logs();
  // The rate goes to the service found now, which hears of the window first.
  WhenModalOpens([](QWidget& modal) {
    auto& rate = dynamic_cast<CDlgRate&>(modal);
    QTest::mouseClick(&rate.Choice(2), Qt::LeftButton);
    QTest::mouseClick(&rate.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "rateButton"), Qt::LeftButton);
  EXPECT_EQ(w.ServiceWindow(), serviceWindow);
  EXPECT_TRUE(PumpUntil([&] { return Keyboard().rateCode == 1; }, kAcrossProcesses));
  // The service knows the window: a profile switch it makes reaches the window, without the window
  // writing anything.
  ASSERT_EQ(SendMessage(serviceWindow, kMsgSwitchProfile, 0, 4), 1);
  EXPECT_TRUE(PumpUntil([&] { return w.CurrentSlot() == 4; }, kAcrossProcesses));

  rig.Keyboard().Stop();
  EXPECT_TRUE(PumpUntil([&] { return !w.isVisible(); }, kAcrossProcesses));
}

}  // namespace
}  // namespace j6::testing
