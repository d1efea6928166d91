// J6_Setting as a program among the others: one instance per session, the stored settings applied to
// the emulated keyboard through zokeyd, the driver host or the keyboard coming and going, and the
// profile switch when a bound program comes to the front of a real X desktop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/profile_file.h"
#include "core/settings_store.h"
#include "emulator/keyboard_flash.h"
#include "expected_apply.h"
#include "full_setup.h"
#include "platform/devio/device_io.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/process/program_launcher.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/win/message_window.h"
#include "service/task_messages.h"
#include "service/usb_driver.h"
#include "service_test_support.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppliedTables;
using testing::ExpectedApply;
using testing::PumpFor;
using testing::PumpUntil;

std::string BinDir() {
  const char* bin = std::getenv("J6_BIN_DIR");
  return bin ? bin : "";
}

// A program started for one test and ended with it.
class Child {
 public:
  Child(const std::string& path, const std::vector<std::string>& arguments) {
    m_pid = SpawnProcess(path, arguments);
  }
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return m_pid; }
  bool Started() const { return m_pid > 0; }

  // The exit status once the program has ended within the time, else nothing.
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    if (m_exited) return m_status;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }

  bool Running() { return m_pid > 0 && !WaitExit(0ms); }

  // SIGTERM, then SIGKILL for a program that does not end; the exit status.
  std::optional<int> Stop() {
    if (m_pid <= 0 || m_exited) return m_exited ? std::optional<int>(m_status) : std::nullopt;
    ::kill(m_pid, SIGTERM);
    if (auto status = WaitExit(10s)) return status;
    ::kill(m_pid, SIGKILL);
    return WaitExit(10s);
  }

 private:
  pid_t m_pid = -1;
  bool m_exited = false;
  int m_status = 0;
};

// A private X server with evilwm managing it.
class XDesktop {
 public:
  // Nothing, with the reason, when Xvfb or evilwm cannot run here.
  static std::unique_ptr<XDesktop> Start(std::string* reason) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipeFds[1], 3);  // -displayfd writes the display number there once the server is ready
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    auto desktop = std::unique_ptr<XDesktop>(new XDesktop(pid));
    std::string number;
    pollfd p{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    if (number.empty()) {
      *reason = "Xvfb could not be started (package xvfb)";
      return nullptr;
    }
    desktop->m_display = ":" + number;
    // "fixed" is built into every X server, so no font package is needed.
    desktop->m_windowManager =
        SpawnProcess("evilwm", {"-display", desktop->m_display, "-fn", "fixed"}, {.searchPath = true});
    std::this_thread::sleep_for(300ms);
    int status = 0;
    if (desktop->m_windowManager <= 0 || ::waitpid(desktop->m_windowManager, &status, WNOHANG) != 0) {
      desktop->m_windowManager = -1;
      *reason = "evilwm could not be started (package evilwm)";
      return nullptr;
    }
    return desktop;
  }

  ~XDesktop() {
    for (pid_t pid : {m_windowManager, m_server}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }

  const std::string& Display() const { return m_display; }

 private:
  explicit XDesktop(pid_t server) : m_server(server) {}
  pid_t m_server = -1;
  pid_t m_windowManager = -1;
  std::string m_display;
};

// The configuration application's side of the protocol: a window the service can be told about.
struct ConfigWindow {
  std::vector<std::pair<uint32_t, int64_t>> received;
  MessageWindow window{u"5570K_Process_Test_Config", [this](uint32_t msg, uint64_t, int64_t lParam) {
                         received.emplace_back(msg, lParam);
                         return int64_t{0};
                       }};
  std::optional<int64_t> LParamOf(uint32_t msg) const {
    for (const auto& [m, l] : received) {
      if (m == msg) return l;
    }
    return std::nullopt;
  }
};

class ServiceProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::TestApplication();
    ::unsetenv("DISPLAY");  // only the desktop test gives the service one, its own
    ::unsetenv("WAYLAND_DISPLAY");
    // A runtime directory is private to its user; Qt in the service says so when it is not.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
      std::error_code ec;
      fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
  }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    exeDir = testing::MakeExeDir(name);
    fs::copy_file(BinDir() + "/J6_Setting", exeDir + "J6_Setting");
    statePath = exeDir + "keyboard.state";
    LoadLanguageStrings(LanguageApp::kService, exeDir);
    ASSERT_EQ(LoadKeyLayout(layout, exeDir), kKeyCount);
    fs::remove(SqliteRegistry::UserHivePath());
    fs::remove_all(UserDataDir());  // the profiles of an earlier test
  }

  std::unique_ptr<Child> StartKeyboard(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--serial", "SVC0001", "--state", statePath};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(BinDir() + "/j6-keyboard", arguments);
  }
  std::unique_ptr<Child> StartDriverHost() {
    return std::make_unique<Child>(BinDir() + "/zokeyd", std::vector<std::string>{"--emulated-only"});
  }
  std::unique_ptr<Child> StartService() {
    return std::make_unique<Child>(exeDir + "J6_Setting", std::vector<std::string>{});
  }

  // Waits until zokeyd serves its control device with the keyboard behind it.
  static bool WaitForDriverWithKeyboard() {
    const auto opener = devio::CreateDeviceOpener();
    CUSBDriver link(*opener);
    KeyTable table{};
    return PumpUntil(
        [&] {
          if (!link.IsOpen() && !link.OpenDevice()) return false;
          const KeyTableRead read = link.ReadKeyTable(table);
          // zokeyd listens before its driver has finished loading, and drops a connection it takes in
          // that moment; such a link never works again, so the next try opens a new one.
          if (read == KeyTableRead::kFailed) link.CloseDevice();
          return read == KeyTableRead::kRead;
        },
        15s);
  }

  static WindowHandle WaitForServiceWindow() {
    WindowHandle window = 0;
    PumpUntil([&] { return (window = FindWindow(kTaskWindowTitle)) != 0; }, 15s);
    return window;
  }

  emulator::KeyboardState KeyboardState() const {
    const auto loaded = emulator::KeyboardFlash(statePath).Load();
    EXPECT_TRUE(loaded.error.empty()) << loaded.error;
    return loaded.state;
  }

  static bool Holds(const emulator::KeyboardState& state, const AppliedTables& expected) {
    if (state.keyTable != expected.keyTable) return false;
    for (const auto& [number, block] : expected.combinations) {
      if (state.combinations[static_cast<size_t>(number - 1)] != block) return false;
    }
    for (const auto& [number, block] : expected.macros) {
      if (state.macros[static_cast<size_t>(number)] != block) return false;
    }
    return true;
  }

  void StoreSettings(const SettingsImage& image) {
    SqliteRegistry hive(SqliteRegistry::UserHivePath());
    ASSERT_TRUE(SaveAllSettings(hive, image));
  }

  // Asks for an apply without progress until the keyboard holds the expected tables (the link may
  // still be on its way up); whether it came to hold them.
  bool ApplyUntilHeld(WindowHandle service, const AppliedTables& expected) {
    return PumpUntil(
        [&] {
          if (SendMessage(service, kMsgApplySettings, 0, kApplyWithoutProgress) != 1) return false;
          return Holds(KeyboardState(), expected);
        },
        20s);
  }

  std::string exeDir;
  std::string statePath;
  KeyLayout layout{};
};

TEST_F(ServiceProcessTest, ASecondInstanceEndsAtOnceAndTheEndOfTheSessionClosesTheConfiguration) {
  auto first = StartService();
  const WindowHandle window = WaitForServiceWindow();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(WindowProcessId(window), first->Pid());

  auto second = StartService();
  const auto secondExit = second->WaitExit(15s);
  ASSERT_TRUE(secondExit) << "the second instance kept running";
  EXPECT_EQ(*secondExit, 0);
  EXPECT_TRUE(first->Running());
  EXPECT_EQ(FindWindow(kTaskWindowTitle), window);

  ConfigWindow config;
  ASSERT_TRUE(TrySendMessage(window, kMsgRegisterConfigWindow, config.window.Handle(), 0));
  EXPECT_EQ(first->Stop(), 0);
  EXPECT_TRUE(PumpUntil([&] { return config.LParamOf(kWmClose).has_value(); }));
  EXPECT_EQ(FindWindow(kTaskWindowTitle), 0u);
}

TEST_F(ServiceProcessTest, StoredSettingsReachTheEmulatedKeyboardThroughTheDriverHost) {
  auto keyboard = StartKeyboard();
  auto driverHost = StartDriverHost();
  ASSERT_TRUE(WaitForDriverWithKeyboard());
  auto service = StartService();
  const WindowHandle window = WaitForServiceWindow();
  ASSERT_NE(window, 0u);

  const auto settings = testing::FullSetup(layout);
  StoreSettings(*settings);
  EXPECT_EQ(SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  const AppliedTables expected = ExpectedApply(*settings, FactoryKeyTable());
  const emulator::KeyboardState state = KeyboardState();
  EXPECT_EQ(state.keyTable, expected.keyTable);
  ASSERT_EQ(expected.combinations.size(), 8u);
  for (const auto& [number, block] : expected.combinations) {
    EXPECT_EQ(state.combinations[static_cast<size_t>(number - 1)], block) << "combination " << number;
    EXPECT_NE(block, CombinationBlock{}) << number;  // all eight in use
  }
  ASSERT_EQ(expected.macros.size(), 11u);
  for (const auto& [number, block] : expected.macros) {
    EXPECT_EQ(state.macros[static_cast<size_t>(number)], block) << "macro " << number;
  }

  // With progress the window "J6_Progressbar" stands for the whole apply, which the configuration
  // application looks for before it asks for another.
  ASSERT_TRUE(TrySendMessage(window, kMsgRestoreFactory, 0, 0));
  ASSERT_TRUE(PostMessage(window, kMsgApplySettings, 0, 0));
  EXPECT_TRUE(PumpUntil([] { return FindWindow(kProgressWindowTitle) != 0; }, 5s));
  EXPECT_TRUE(PumpUntil([] { return FindWindow(kProgressWindowTitle) == 0; }, 15s));
  EXPECT_TRUE(Holds(KeyboardState(), expected));

  // The report rate and the factory state go the same way.
  ASSERT_TRUE(TrySendMessage(window, kMsgSetRate, 2, 0));
  ASSERT_TRUE(TrySendMessage(window, kMsgSetRate, 4, 0));
  EXPECT_EQ(KeyboardState().rateCode, 2);
  ASSERT_TRUE(TrySendMessage(window, kMsgRestoreFactory, 0, 0));
  EXPECT_EQ(KeyboardState().keyTable, FactoryKeyTable());
}

TEST_F(ServiceProcessTest, ADriverHostThatComesUpLaterIsFoundByTheRetry) {
  auto keyboard = StartKeyboard();
  auto service = StartService();
  const WindowHandle window = WaitForServiceWindow();
  ASSERT_NE(window, 0u);
  PumpFor(300ms);
  auto driverHost = StartDriverHost();

  const auto settings = testing::FullSetup(layout);
  StoreSettings(*settings);
  EXPECT_TRUE(ApplyUntilHeld(window, ExpectedApply(*settings, FactoryKeyTable())));
}

TEST_F(ServiceProcessTest, AKeyboardUnpluggedDuringAnApplyIsReconnectedOnItsNextArrival) {
  auto keyboard = StartKeyboard({"--unplug-after", "30"});
  auto driverHost = StartDriverHost();
  ASSERT_TRUE(WaitForDriverWithKeyboard());
  auto service = StartService();
  const WindowHandle window = WaitForServiceWindow();
  ASSERT_NE(window, 0u);
  const auto settings = testing::FullSetup(layout);
  StoreSettings(*settings);

  EXPECT_EQ(SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  ASSERT_TRUE(keyboard->WaitExit(10s)) << "the keyboard did not unplug itself";
  EXPECT_TRUE(service->Running());
  EXPECT_EQ(SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress), 1);

  const KeyTable left = KeyboardState().keyTable;
  auto again = StartKeyboard();
  EXPECT_TRUE(ApplyUntilHeld(window, ExpectedApply(*settings, left)));
}

TEST_F(ServiceProcessTest, ABoundProgramComingToTheFrontSwitchesTheProfile) {
  std::string reason;
  const auto desktop = XDesktop::Start(&reason);
  if (!desktop) GTEST_SKIP() << reason;

  // Profile 2 is bound to the client, named in other letter case than its executable.
  const std::string title = Utf16ToUtf8(LangText(LangKey::str_profile_title));
  auto profile = std::make_unique<tagProfileFile>();
  SetNameText(profile->name, Utf8ToUtf16(title + " 2"));
  SetNameText(profile->program, u"/usr/games/J6-Bound-Client");
  profile->autoSwitch = 1;
  const auto settings = testing::FullSetup(layout);
  profile->keys = settings->keySetting;
  profile->macros = settings->macroSetting;
  profile->combinations = settings->combSetting;
  const std::string profiles = UserDataDir() + "/Profile/";
  fs::create_directories(profiles);
  std::error_code ec;
  ASSERT_TRUE(WriteProfileFile(profiles + title + " 2.pro", *profile, ec)) << ec.message();

  auto keyboard = StartKeyboard();
  auto driverHost = StartDriverHost();
  ASSERT_TRUE(WaitForDriverWithKeyboard());
  ::setenv("DISPLAY", desktop->Display().c_str(), 1);
  auto service = StartService();
  const WindowHandle window = WaitForServiceWindow();
  ASSERT_NE(window, 0u);
  ConfigWindow config;
  ASSERT_TRUE(TrySendMessage(window, kMsgRegisterConfigWindow, config.window.Handle(), 0));
  PumpFor(1200ms);
  EXPECT_FALSE(config.LParamOf(kMsgProfileSwitched)) << "switched before the program came to the front";

  Child client(BinDir() + "/j6-bound-client", {});
  ::unsetenv("DISPLAY");
  ASSERT_TRUE(PumpUntil([&] { return config.LParamOf(kMsgProfileSwitched).has_value(); }, 15s));
  EXPECT_EQ(*config.LParamOf(kMsgProfileSwitched), 1);
  const AppliedTables expected = ExpectedApply(*settings, FactoryKeyTable());
  EXPECT_TRUE(PumpUntil([&] { return Holds(KeyboardState(), expected); }, 10s));

  SqliteRegistry hive(SqliteRegistry::UserHivePath());
  auto stored = std::make_unique<SettingsImage>();
  ASSERT_TRUE(ReloadSettings(hive, *stored));
  EXPECT_EQ(stored->proSettingSel, 1u);
  EXPECT_EQ(stored->keySetting, settings->keySetting);
}

}  // namespace
}  // namespace j6
