// j6ctl as a user runs it: every command against the emulated keyboard, the driver host and the service,
// each bad input with its message and exit code, and what is said when the service is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cli/ctl.h"
#include "core/profile_file.h"
#include "core/settings_store.h"
#include "core/write_check.h"
#include "ctl_test_support.h"
#include "emulator/keyboard_flash.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/win/message_window.h"
#include "service/task_messages.h"
#include "tests/support/service_test_support.h"

namespace j6 {
namespace {

using testing::BuildBin;
using testing::Contains;
using testing::CtlResult;
using testing::PollUntil;
using testing::Program;
using testing::Sandbox;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace cli;

// J6_Config's main window, as far as the service sees it.
struct ConfigWindowStandIn {
  std::vector<std::pair<uint32_t, int64_t>> received;
  MessageWindow window{u"5570K_Ctl_Test_Config", [this](uint32_t msg, uint64_t, int64_t lParam) {
                         received.emplace_back(msg, lParam);
                         return int64_t{0};
                       }};
  int Count(uint32_t msg) const {
    return static_cast<int>(
        std::count_if(received.begin(), received.end(), [&](const auto& m) { return m.first == msg; }));
  }
  int64_t LastLParam(uint32_t msg) const {
    int64_t last = -1;
    for (const auto& [m, l] : received) {
      if (m == msg) last = l;
    }
    return last;
  }
};

class CtlProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::TestApplication();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::error_code ec;
    fs::permissions(std::getenv("XDG_RUNTIME_DIR"), fs::perms::owner_all, fs::perm_options::replace, ec);
  }

  void SetUp() override {
    fs::remove(SqliteRegistry::UserHivePath());
    fs::remove_all(UserDataDir());
    m_state = Sandbox() / "keyboard.state";
    fs::remove(m_state);
  }

  static CtlResult Ctl(const std::vector<std::string>& arguments, const fs::path& input = "/dev/null") {
    return testing::RunToEnd(BuildBin() / "j6ctl", arguments, input);
  }

  void StartKeyboard(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--serial", "CTL0001", "--state", m_state.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    m_keyboard = std::make_unique<Program>(BuildBin() / "j6-keyboard", arguments, Sandbox() / "keyboard.log");
  }

  // The keyboard, the driver host and the service, up and connected to each other.
  void StartSystem(std::vector<std::string> keyboardArguments = {}) {
    StartKeyboard(std::move(keyboardArguments));
    m_driverHost = std::make_unique<Program>(
        BuildBin() / "zokeyd", std::vector<std::string>{"--emulated-only"}, Sandbox() / "zokeyd.log");
    m_service = std::make_unique<Program>(BuildBin() / "J6_Setting", std::vector<std::string>{},
                                          Sandbox() / "service.log");
    ASSERT_TRUE(PollUntil([] { return Ctl({"status"}).code == kExitOk; })) << Ctl({"status"}).out;
    ASSERT_TRUE(PollUntil([] { return Ctl({"keys"}).code == kExitOk; }));
    // The service's own link is up once an apply reaches the keyboard.
    ASSERT_EQ(Ctl({"set", "Esc", "key:F1", "--no-apply"}).code, kExitOk);
    ASSERT_TRUE(PollUntil([] { return Ctl({"apply", "--verify"}).code == kExitOk; }));
    ASSERT_EQ(Ctl({"set", "Esc", "default"}).code, kExitOk);
  }

  emulator::KeyboardState Keyboard() const {
    const auto loaded = emulator::KeyboardFlash(m_state.string()).Load();
    EXPECT_TRUE(loaded.error.empty()) << loaded.error;
    return loaded.state;
  }

  static std::string LineOf(const std::string& text, std::string_view start) {
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      if (text.compare(at, start.size(), start) == 0) return text.substr(at, end - at);
      at = end + 1;
    }
    return {};
  }

  fs::path m_state;
  std::unique_ptr<Program> m_keyboard;
  std::unique_ptr<Program> m_driverHost;
  std::unique_ptr<Program> m_service;
};

TEST_F(CtlProcessTest, WithoutTheServiceEachCommandThatNeedsItSaysSo) {
  for (const std::vector<std::string>& command : {std::vector<std::string>{"apply"},
                                                  {"apply", "--verify"},
                                                  {"rate", "2"},
                                                  {"restore"},
                                                  {"profile", "switch", "2"}}) {
    const CtlResult result = Ctl(command);
    EXPECT_EQ(result.code, kExitUnavailable) << command[0];
    EXPECT_TRUE(Contains(result.out, "j6ctl: J6_Setting is not running")) << result.out;
  }
  // A change is still stored, and says that it did not reach the keyboard.
  CtlResult set = Ctl({"set", "CapsLock", "key:LCtrl"});
  EXPECT_EQ(set.code, kExitUnavailable);
  EXPECT_TRUE(Contains(set.out, "CapsLock set to key:LCtrl, but not applied: J6_Setting is not running"))
      << set.out;
  EXPECT_TRUE(Contains(Ctl({"profile", "show", "1"}).out, "CapsLock       key:LCtrl"));

  const CtlResult keys = Ctl({"keys"});
  EXPECT_EQ(keys.code, kExitUnavailable);
  EXPECT_TRUE(Contains(keys.out, "zokeyd is not running")) << keys.out;
  const CtlResult status = Ctl({"status"});
  EXPECT_EQ(status.code, kExitUnavailable);
  EXPECT_TRUE(Contains(status.out, "keyboard:      not attached")) << status.out;
  EXPECT_TRUE(Contains(status.out, "J6_Setting:    not running")) << status.out;
}

TEST_F(CtlProcessTest, BadInputIsRefusedWithItsMessageAndNothingChanges) {
  const fs::path shortProfile = Sandbox() / "short.pro";
  testing::PutText(shortProfile, std::string(1000, 'x'));
  const fs::path badJson = Sandbox() / "bad.json";
  testing::PutText(badJson, "{\"format\": \"j6 settings\", \"version\": 1, \"rate\": 3}");
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{}, kExitUsage, "usage: j6ctl COMMAND"},
      {{"frobnicate"}, kExitUsage, "unknown command 'frobnicate'"},
      {{"set", "Caps", "key:A"}, kExitUsage, "unknown key 'Caps'"},
      {{"set", "A", "key:Nope"}, kExitUsage, "unknown key name 'Nope'"},
      {{"set", "A", "media:loud"}, kExitUsage, "unknown media function 'loud'"},
      {{"set", "A", "macro:1"}, kExitUsage, "there is no macro 1"},
      {{"set", "A"}, kExitUsage, "usage: j6ctl set KEY ACTION"},
      {{"rate", "3"}, kExitUsage, "the report rate must be 1, 2 or 8 (given: '3')"},
      {{"rate", "fast"}, kExitUsage, "the report rate must be 1, 2 or 8"},
      {{"profile", "show", "9"}, kExitUsage, "profile number must be 1..7 (given: '9')"},
      {{"profile", "switch", "0"}, kExitUsage, "profile number must be 1..7"},
      {{"profile", "rename", "1"}, kExitUsage, "unknown command 'profile rename'"},
      {{"profile"}, kExitUsage, "profile needs a command"},
      {{"apply", "--force"}, kExitUsage, "unknown option '--force' for apply"},
      {{"profile", "import", "2", shortProfile.string()},
       kExitBadFile,
       "not a profile file: a profile file has 185476 bytes, this one 1000"},
      {{"profile", "import", "2", (Sandbox() / "missing.pro").string()}, kExitFailed, "No such file"},
      {{"load", badJson.string()}, kExitBadFile, "rate: must be 1, 2 or 8"},
      {{"verify-writes", "maybe"}, kExitUsage, "verify-writes takes on or off"},
  };
  ASSERT_EQ(Ctl({"set", "B", "key:C", "--no-apply"}).code, kExitOk);
  const std::string before = Ctl({"dump"}).out;
  for (const Case& c : cases) {
    const CtlResult result = Ctl(c.arguments);
    const std::string line = c.arguments.empty() ? "" : c.arguments[0];
    EXPECT_EQ(result.code, c.code) << line << ": " << result.out;
    EXPECT_TRUE(Contains(result.out, c.message)) << line << ": " << result.out;
  }
  EXPECT_EQ(Ctl({"dump"}).out, before);
  EXPECT_EQ(testing::ReadText(Sandbox() / "short.pro").size(), 1000u);
}

TEST_F(CtlProcessTest, EveryCommandHasItsHelp) {
  for (const std::vector<std::string>& command : {std::vector<std::string>{"status"},
                                                  {"apply"},
                                                  {"rate"},
                                                  {"restore"},
                                                  {"profile", "list"},
                                                  {"profile", "show"},
                                                  {"profile", "switch"},
                                                  {"profile", "export"},
                                                  {"profile", "import"},
                                                  {"keys"},
                                                  {"set"},
                                                  {"dump"},
                                                  {"load"},
                                                  {"verify-writes"}}) {
    std::vector<std::string> arguments = command;
    arguments.push_back("--help");
    const CtlResult result = Ctl(arguments);
    EXPECT_EQ(result.code, kExitOk) << command[0];
    std::string name = command[0] + (command.size() > 1 ? " " + command[1] : "");
    EXPECT_TRUE(Contains(result.out, "usage: j6ctl " + name)) << result.out;
  }
  EXPECT_TRUE(Contains(Ctl({"set", "--help"}).out, "media:NAME"));
  EXPECT_TRUE(Contains(Ctl({"help", "keys-names"}).out, "CapsLock"));
  EXPECT_EQ(Ctl({"--help"}).code, kExitOk);
}

TEST_F(CtlProcessTest, EveryCommandAgainstTheRunningSystem) {
  StartSystem();
  // J6_Config's side: it learns of every profile the service loads.
  ConfigWindowStandIn config;
  const WindowHandle service = FindWindow(kTaskWindowTitle);
  ASSERT_NE(service, 0u);
  ASSERT_TRUE(TrySendMessage(service, kMsgRegisterConfigWindow, config.window.Handle(), 0));

  CtlResult result = Ctl({"set", "CapsLock", "key:LCtrl"});
  ASSERT_EQ(result.code, kExitOk) << result.out;
  EXPECT_TRUE(Contains(result.out, "CapsLock set to key:LCtrl and applied"));
  ASSERT_EQ(Ctl({"set", "A", "media:volume-up"}).code, kExitOk);
  ASSERT_EQ(Ctl({"set", "B", "mouse:double-click"}).code, kExitOk);
  ASSERT_EQ(Ctl({"set", "C", "base:copy"}).code, kExitOk);
  EXPECT_TRUE(testing::PumpUntil([&] { return config.Count(kMsgProfileSwitched) == 4; }));

  result = Ctl({"keys"});
  EXPECT_EQ(result.code, kExitOk);
  EXPECT_EQ(LineOf(result.out, "CapsLock"), "CapsLock      key Left Control (0xE0)");
  EXPECT_EQ(LineOf(result.out, "A "), "A             consumer Volume Increment (0x00E9)");
  EXPECT_EQ(LineOf(result.out, "B "), "B             mouse left button, double click");
  EXPECT_EQ(LineOf(result.out, "C "), "C             combination 1: Left Control (0xE0) + C (0x06)");
  result = Ctl({"keys", "--positions"});
  EXPECT_TRUE(Contains(result.out, " 10  consumer Volume Increment (0x00E9)\n")) << result.out;
  EXPECT_TRUE(Contains(result.out, "147  marker\n"));

  result = Ctl({"apply", "--verify"});
  EXPECT_EQ(result.code, kExitOk) << result.out;
  EXPECT_TRUE(Contains(result.out, "applied and verified"));

  ASSERT_EQ(Ctl({"rate", "2"}).code, kExitOk);
  EXPECT_EQ(Keyboard().rateCode, 2);
  EXPECT_TRUE(Contains(Ctl({"status"}).out, "rate:          2 (stored), 2 (keyboard)"));

  // Profiles: copied out, copied into another slot, switched to.
  const fs::path exported = Sandbox() / "one.pro";
  ASSERT_EQ(Ctl({"profile", "export", "1", exported.string()}).code, kExitOk);
  EXPECT_EQ(fs::file_size(exported), kProfileFileSize);
  ASSERT_EQ(Ctl({"set", "CapsLock", "default"}).code, kExitOk);
  result = Ctl({"profile", "import", "3", exported.string()});
  EXPECT_EQ(result.code, kExitOk) << result.out;
  result = Ctl({"profile", "list"});
  EXPECT_TRUE(Contains(result.out, " 1* Profile 1")) << result.out;
  EXPECT_TRUE(Contains(result.out, " 3  Profile 3")) << result.out;
  EXPECT_TRUE(Contains(Ctl({"profile", "show", "3"}).out, "CapsLock       key:LCtrl"));
  result = Ctl({"profile", "switch", "3"});
  EXPECT_EQ(result.code, kExitOk) << result.out;
  EXPECT_TRUE(testing::PumpUntil([&] { return config.LastLParam(kMsgProfileSwitched) == 2; }));
  EXPECT_TRUE(Contains(Ctl({"status"}).out, "profile:       3 \"Profile 3\""));
  EXPECT_EQ(LineOf(Ctl({"keys"}).out, "CapsLock"), "CapsLock      key Left Control (0xE0)");
  // The rate sent before the switch is still the stored one.
  EXPECT_TRUE(Contains(Ctl({"status"}).out, "rate:          2 (stored)"));

  // The whole settings out to a file and back in, with a change made to the file.
  const fs::path file = Sandbox() / "settings.json";
  ASSERT_EQ(Ctl({"dump", file.string()}).code, kExitOk);
  std::string text = testing::ReadText(file);
  const std::string from = "{\"key\": \"D\", \"action\": \"default\"}";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "{\"key\": \"D\", \"action\": \"key:F5\"}");
  testing::PutText(file, text);
  result = Ctl({"load", file.string()});
  EXPECT_EQ(result.code, kExitOk) << result.out;
  EXPECT_EQ(LineOf(Ctl({"keys"}).out, "D "), "D             key F5 (0x3E)");
  EXPECT_EQ(Ctl({"dump"}).out, text);
  result = Ctl({"load", "-"}, file);
  EXPECT_EQ(result.code, kExitOk) << result.out;

  // Factory state: every key back to its own function, on the keyboard and in the profile.
  result = Ctl({"restore"});
  EXPECT_EQ(result.code, kExitOk) << result.out;
  EXPECT_EQ(Keyboard().keyTable, FactoryKeyTable());
  EXPECT_TRUE(Contains(Ctl({"profile", "show", "3"}).out, "keys that do something else:\n  none\n"));
}

// The keyboard stalls every macro write: the check after an apply finds the macro it does not hold, in
// j6ctl and, once switched on, in the service.
TEST_F(CtlProcessTest, WritesTheKeyboardDidNotTakeAreReported) {
  StartSystem({"--stall-request", "3"});
  const fs::path file = Sandbox() / "macro.json";
  ASSERT_EQ(Ctl({"dump", file.string()}).code, kExitOk);
  std::string text = testing::ReadText(file);
  text.replace(
      text.find("\"macros\": []"), 12,
      "\"macros\": [{\"name\": \"hi\", \"loops\": 1, \"loopEnabled\": false, \"delaysRecorded\": true, "
      "\"events\": [[\"H\", \"down\", 100], [\"H\", \"up\", 50]]}]");
  testing::PutText(file, text);
  ASSERT_EQ(Ctl({"load", file.string(), "--no-apply"}).code, kExitOk);
  ASSERT_EQ(Ctl({"set", "Q", "macro:1", "--no-apply"}).code, kExitOk);

  CtlResult result = Ctl({"apply", "--verify"});
  EXPECT_EQ(result.code, kExitDifferent) << result.out;
  EXPECT_TRUE(Contains(result.out, "the keyboard does not hold what was written")) << result.out;
  EXPECT_TRUE(Contains(result.out, "macro 1: wrote 00 01 02 0B 81 0B 00")) << result.out;

  EXPECT_TRUE(Contains(Ctl({"verify-writes"}).out, "verify writes: off"));
  EXPECT_FALSE(Contains(m_service->Log(), "does not hold"));
  ASSERT_EQ(Ctl({"verify-writes", "on"}).code, kExitOk);
  ASSERT_EQ(Ctl({"apply"}).code, kExitOk);
  EXPECT_TRUE(
      PollUntil([&] { return Contains(m_service->Log(), "The keyboard does not hold what was written"); }));
  EXPECT_TRUE(Contains(m_service->Log(), "macro 1: wrote")) << m_service->Log();
}

}  // namespace
}  // namespace j6
