// The main window with the real service, driver host and emulated keyboard in processes of their own:
// OK applies and waits, rate and restore reach the keyboard, unplugging the keyboard closes the window,
// and a service that starts after the window still learns of it.
#include <signal.h>
#include <sys/wait.h>

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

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

namespace j6::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string BinDir() {
  const char* bin = std::getenv("J6_BIN_DIR");
  return bin ? bin : "";
}

// A program started for one test and ended with it, by its own pid.
class Child {
 public:
  Child(const std::string& path, const std::vector<std::string>& arguments)
      : m_pid(SpawnProcess(path, arguments)) {}
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 1000 && ::waitpid(m_pid, nullptr, WNOHANG) != m_pid; ++i) {
      std::this_thread::sleep_for(10ms);
      if (i == 999) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
      }
    }
    m_pid = -1;
  }

 private:
  pid_t m_pid;
};

class ConfigProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
      std::error_code ec;
      fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
  }

  ConfigProcessTest()
      : name(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        exeDir(MakeGuiExeDir(name)),
        statePath(exeDir + "keyboard.state") {
    fs::remove(SqliteRegistry::UserHivePath());
    fs::remove_all(UserDataDir());
    fs::copy_file(BinDir() + "/J6_Setting", exeDir + "J6_Setting");
    LoadLanguageStrings(LanguageApp::kConfig, exeDir);
    profileFolder = UserDataDir();
    fs::create_directories(profileFolder);
  }

  void StartKeyboard() {
    keyboard = std::make_unique<Child>(BinDir() + "/j6-keyboard",
                                       std::vector<std::string>{"--serial", "CFG0001", "--state", statePath});
    ASSERT_TRUE(PumpUntil([&] { return usb::IsKeyboardPresent(*bus); }, 15s));
  }
  void StartDriverHost() {
    driverHost = std::make_unique<Child>(BinDir() + "/zokeyd", std::vector<std::string>{"--emulated-only"});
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
        15s));
  }
  WindowHandle StartService() {
    service = std::make_unique<Child>(exeDir + "J6_Setting", std::vector<std::string>{});
    WindowHandle window = 0;
    PumpUntil([&] { return (window = FindWindow(kTaskWindowTitle)) != 0; }, 15s);
    return window;
  }
  C5570K_ConfigDlg& OpenWindow() {
    window = std::make_unique<C5570K_ConfigDlg>(
        ConfigServices{exeDir, profileFolder, hive, *bus, messageBox, launcher, fileDialogs});
    EXPECT_TRUE(window->Initialise());
    window->open();
    PumpEvents();
    return *window;
  }
  emulator::KeyboardState Keyboard() const { return emulator::KeyboardFlash(statePath).Load().state; }
  // The service's link comes up on its own time: applies without progress until the keyboard holds the
  // window's settings.
  bool ServiceLinkUp(WindowHandle serviceWindow) {
    const WrittenTables expected = ExpectedApply(window->Settings(), FactoryKeyTable());
    return PumpUntil(
        [&] {
          SendMessage(serviceWindow, kMsgApplySettings, 0, kApplyWithoutProgress);
          return Keyboard().keyTable == expected.keyTable;
        },
        20s);
  }

  std::string name;
  std::string exeDir;
  std::string statePath;
  std::string profileFolder;
  SqliteRegistry hive{SqliteRegistry::UserHivePath()};
  std::unique_ptr<usb::IUsbBus> bus = usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
  RecordingMessageBox messageBox;
  RecordingProgramLauncher launcher;
  RecordingFileDialogs fileDialogs;
  std::unique_ptr<Child> keyboard;
  std::unique_ptr<Child> driverHost;
  std::unique_ptr<Child> service;
  std::unique_ptr<C5570K_ConfigDlg> window;
};

TEST_F(ConfigProcessTest, OkReturnsAfterTheApplyAndTheKeyboardHoldsTheWindowsTable) {
  StartKeyboard();
  StartDriverHost();
  const WindowHandle serviceWindow = StartService();
  ASSERT_NE(serviceWindow, 0u);
  C5570K_ConfigDlg& w = OpenWindow();
  ASSERT_TRUE(ServiceLinkUp(serviceWindow));
  // A key becomes another key: Caps Lock gives A.
  const int caps = w.Keyboard().IndexOfCode(0x14);
  ASSERT_GE(caps, 0);
  KeyAssignment& entry = w.KeyTable().Lookup(0x14);
  entry.type = 2;
  entry.value = 0x41;
  QTest::mouseClick(&w.OkButton(), Qt::LeftButton);
  // The send returned once the service had applied: the keyboard holds the table now.
  const WrittenTables expected = ExpectedApply(w.Settings(), FactoryKeyTable());
  EXPECT_EQ(Keyboard().keyTable, expected.keyTable);
  EXPECT_NE(expected.keyTable, FactoryKeyTable());
  EXPECT_TRUE(PumpUntil([&] { return !w.isVisible(); }));
}

TEST_F(ConfigProcessTest, RateAndRestoreReachTheKeyboard) {
  StartKeyboard();
  StartDriverHost();
  const WindowHandle serviceWindow = StartService();
  ASSERT_NE(serviceWindow, 0u);
  C5570K_ConfigDlg& w = OpenWindow();
  ASSERT_TRUE(ServiceLinkUp(serviceWindow));
  WhenModalOpens([](QWidget& modal) {
    auto& rate = dynamic_cast<CDlgRate&>(modal);
    QTest::mouseClick(&rate.Choice(1), Qt::LeftButton);
    QTest::mouseClick(&rate.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&w.RateButton(), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return Keyboard().rateCode == 2; }, 10s));

  KeyAssignment& entry = w.KeyTable().Lookup(0x14);
  entry.type = 2;
  entry.value = 0x41;
  ASSERT_TRUE(w.Save(C5570K_ConfigDlg::SaveVariant::kKey));
  ASSERT_TRUE(PumpUntil([&] { return Keyboard().keyTable != FactoryKeyTable(); }, 10s));
  WhenModalOpens([](QWidget& modal) {
    QTest::mouseClick(&dynamic_cast<CDlgRestore&>(modal).OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&w.RestoreButton(), Qt::LeftButton);
  EXPECT_TRUE(
      PumpUntil([&] { return Keyboard().keyTable == FactoryKeyTable() && Keyboard().rateCode == 8; }, 10s));
}

TEST_F(ConfigProcessTest, AServiceStartedLateLearnsOfTheWindowAndUnpluggingClosesIt) {
  StartKeyboard();
  StartDriverHost();
  C5570K_ConfigDlg& w = OpenWindow();
  EXPECT_EQ(w.ServiceWindow(), 0u);
  const WindowHandle serviceWindow = StartService();
  ASSERT_NE(serviceWindow, 0u);
  ASSERT_TRUE(ServiceLinkUp(serviceWindow));
  // The rate goes to the service found now, which hears of the window first.
  WhenModalOpens([](QWidget& modal) {
    auto& rate = dynamic_cast<CDlgRate&>(modal);
    QTest::mouseClick(&rate.Choice(2), Qt::LeftButton);
    QTest::mouseClick(&rate.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&w.RateButton(), Qt::LeftButton);
  EXPECT_EQ(w.ServiceWindow(), serviceWindow);
  EXPECT_TRUE(PumpUntil([&] { return Keyboard().rateCode == 1; }, 10s));
  // The service knows the window: a profile switch it makes reaches the window, without the window
  // writing anything.
  ASSERT_EQ(SendMessage(serviceWindow, kMsgSwitchProfile, 0, 4), 1);
  EXPECT_TRUE(PumpUntil([&] { return w.CurrentSlot() == 4; }, 10s));

  keyboard->Stop();
  EXPECT_TRUE(PumpUntil([&] { return !w.isVisible(); }, 15s));
}

}  // namespace
}  // namespace j6::testing
