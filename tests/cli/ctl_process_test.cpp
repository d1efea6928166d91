// j6ctl as a user runs it: every command against the emulated keyboard, the driver host and the service,
// each bad input with its message and exit code, and what is said when the service is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/ctl.h"
#include "core/profile_file.h"
#include "core/settings_store.h"
#include "core/write_check.h"
#include "ctl_test_support.h"
#include "ctl_words_support.h"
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
  const CtlResult json = Ctl({"status", "--json"});
  EXPECT_EQ(json.code, kExitUnavailable);
  const auto answer = nlohmann::json::parse(json.out);
  EXPECT_EQ(answer["J6_Setting"], false);
  EXPECT_EQ(answer["zokeyd"], false);
  EXPECT_TRUE(answer["keyboards"].empty());
  EXPECT_TRUE(answer["rate"]["keyboard"].is_null());
  EXPECT_EQ(answer["rate"]["stored"]["hz"], 125);
}

TEST_F(CtlProcessTest, BadInputIsRefusedWithItsMessageAndNothingChanges) {
  const fs::path shortProfile = Sandbox() / "short.pro";
  testing::PutText(shortProfile, std::string(1000, 'x'));
  const fs::path badJson = Sandbox() / "bad.json";
  testing::PutText(badJson, "{\"format\": \"j6 settings\", \"version\": 1, \"rate\": 3}");
  const fs::path notJson = Sandbox() / "not.json";
  testing::PutText(notJson, "{\n  \"format\": j6\n}");
  // Past the largest settings file taken; sparse, so it costs no disk.
  const fs::path huge = Sandbox() / "huge.json";
  testing::PutText(huge, "{");
  fs::resize_file(huge, (size_t{70} << 20));
  const fs::path longProfile = Sandbox() / "long.pro";
  testing::PutText(longProfile, std::string(kProfileFileSize + 5000, '\0'));
  ASSERT_EQ(Ctl({"dump", (Sandbox() / "now.json").string()}).code, kExitOk);
  std::string withMacro = testing::ReadText(Sandbox() / "now.json");
  const std::string plainKey = "{\"key\": \"A\", \"action\": \"default\"}";
  withMacro.replace(withMacro.find(plainKey), plainKey.size(), "{\"key\": \"A\", \"action\": \"macro:1\"}");
  const fs::path macroJson = Sandbox() / "macro.json";
  testing::PutText(macroJson, withMacro);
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
      {{"set", "A", "key:0x00"}, kExitUsage, "the keyboard cannot send key:0x00"},
      {{"set", "A", "key:None"}, kExitUsage, "the keyboard cannot send key:None"},
      {{"set", "A", "raw:9:65"}, kExitUsage, "raw:TYPE:VALUE is only the form settings files keep"},
      {{"set", "A", "combination:1"}, kExitUsage, "there is no combination 1"},
      {{"rate", "3"},
       kExitUsage,
       "the report rate must be 125, 500 or 1000 (Hz), or the code 8, 2 or 1 (given: '3')"},
      {{"rate", "fast"}, kExitUsage, "the report rate must be 125, 500 or 1000"},
      {{"rate", "250"}, kExitUsage, "the report rate must be 125, 500 or 1000"},
      {{"profile", "show", "9"}, kExitUsage, "profile number must be 1..7 (given: '9')"},
      {{"profile", "switch", "0"}, kExitUsage, "profile number must be 1..7"},
      {{"profile", "rename", "1"}, kExitUsage, "usage: j6ctl profile rename N NAME"},
      {{"profile", "rename", "2", "Profile 1"}, kExitUsage, "Another profile already uses this name."},
      {{"profile", "rename", "2", ""}, kExitUsage, "A profile needs a name."},
      {{"profile", "rename", "2", "a/b"}, kExitUsage, "cannot contain '/'"},
      {{"profile", "rename", "2", "sixteen letters!"}, kExitUsage, "at most 15 characters"},
      {{"profile", "note", "2", "sixteen letters!"}, kExitUsage, "a profile note has at most 15 characters"},
      {{"profile", "bind", "2", "/no/such/program"}, kExitUsage, "no program '/no/such/program'"},
      {{"profile", "bind", "2", "no-such-program-j6"}, kExitUsage, "not found on PATH"},
      {{"profile", "auto", "2", "maybe"}, kExitUsage, "profile auto takes on or off"},
      {{"profile", "frobnicate"}, kExitUsage, "unknown command 'profile frobnicate'"},
      {{"keys", "--positions", "--json"}, kExitUsage, "keys takes --positions or --json, not both"},
      {{"profile"}, kExitUsage, "profile needs a command"},
      {{"apply", "--force"}, kExitUsage, "unknown option '--force' for apply"},
      {{"profile", "import", "2", shortProfile.string()},
       kExitBadFile,
       "not a profile file: a profile file has 185476 bytes, this one 1000"},
      {{"profile", "import", "2", longProfile.string()},
       kExitBadFile,
       "not a profile file: a profile file has 185476 bytes, this one 190476"},
      {{"profile", "import", "2", (Sandbox() / "missing.pro").string()}, kExitFailed, "No such file"},
      {{"load", badJson.string()}, kExitBadFile, "rate: must be 1, 2 or 8"},
      {{"load", (Sandbox() / "missing.json").string()}, kExitBadFile, "missing.json: No such file"},
      {{"load", huge.string()}, kExitBadFile, "huge.json: too large for a settings file (more than 64 MiB"},
      {{"load", notJson.string()}, kExitBadFile, "not JSON: something that is not JSON at line 2, column 13"},
      {{"load", macroJson.string()}, kExitBadFile, ".action: there is no macro 1 (the file has 0)"},
      {{"verify-writes", "maybe"}, kExitUsage, "verify-writes takes on or off"},
  };
  ASSERT_EQ(Ctl({"set", "B", "key:C", "--no-apply"}).code, kExitOk);
  const std::string before = Ctl({"dump"}).out;
  const std::string profilesBefore = Ctl({"profile", "list", "--json"}).out;
  for (const Case& c : cases) {
    const CtlResult result = Ctl(c.arguments);
    std::string line;
    for (const std::string& word : c.arguments) line += word + " ";
    EXPECT_EQ(result.code, c.code) << line << ": " << result.out;
    EXPECT_TRUE(Contains(result.out, c.message)) << line << ": " << result.out;
    EXPECT_FALSE(Contains(result.out, "json.exception")) << line << ": " << result.out;
  }
  EXPECT_EQ(Ctl({"dump"}).out, before);
  EXPECT_EQ(Ctl({"profile", "list", "--json"}).out, profilesBefore);
  EXPECT_EQ(testing::ReadText(Sandbox() / "short.pro").size(), 1000u);
}

TEST_F(CtlProcessTest, EveryCommandHasItsHelp) {
  for (const CommandSpec& command : CommandTable()) {
    std::vector<std::string> arguments;
    for (size_t at = 0, space = 0; at <= command.name.size(); at = space + 1) {
      space = std::min(command.name.find(' ', at), command.name.size());
      arguments.emplace_back(command.name.substr(at, space - at));
    }
    arguments.emplace_back("--help");
    const CtlResult result = Ctl(arguments);
    EXPECT_EQ(result.code, kExitOk) << command.name;
    EXPECT_TRUE(Contains(result.out, "usage: j6ctl " + std::string(command.name))) << result.out;
    for (const std::string_view option : command.options)
      EXPECT_TRUE(Contains(result.out, std::string(option))) << command.name << " " << option;
    EXPECT_TRUE(Contains(Ctl({"--help"}).out, "  " + std::string(command.name))) << command.name;
  }
  EXPECT_TRUE(Contains(Ctl({"set", "--help"}).out, "media:NAME"));
  EXPECT_EQ(Ctl({"--help"}).code, kExitOk);
  const CtlResult version = Ctl({"--version"});
  EXPECT_EQ(version.code, kExitOk);
  EXPECT_EQ(version.out, "j6ctl " J6_EXPECTED_VERSION "\n");
  // Not a terminal: the key names in columns of at most 80.
  const CtlResult names = Ctl({"help", "keys-names"});
  EXPECT_TRUE(Contains(names.out, "  Esc           WinLock       SMinus")) << names.out;
  std::istringstream lines(names.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_GT(count, 10);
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
  EXPECT_EQ(LineOf(result.out, "CapsLock"), "CapsLock      key:LCtrl             key Left Control (0xE0)");
  EXPECT_EQ(LineOf(result.out, "A "),
            "A             media:volume-up       consumer Volume Increment (0x00E9)");
  EXPECT_EQ(LineOf(result.out, "B "), "B             mouse:double-click    mouse left button, double click");
  EXPECT_EQ(LineOf(result.out, "C "),
            "C             base:copy             combination 1: Left Control (0xE0) + C (0x06)");
  EXPECT_EQ(LineOf(result.out, "D "), "D             default               key D (0x07)");
  EXPECT_EQ(LineOf(result.out, "report rate"), "report rate 125 Hz");
  const auto keys = nlohmann::json::parse(Ctl({"keys", "--json"}).out);
  ASSERT_EQ(keys["keys"].size(), static_cast<size_t>(kKeyCount));
  EXPECT_EQ(keys["keys"][0]["key"], "Esc");
  EXPECT_EQ(keys["rate"]["hz"], 125);
  for (const auto& key : keys["keys"]) {
    if (key["key"] == "A") {
      EXPECT_EQ(key["action"], "media:volume-up");
      EXPECT_EQ(key["sends"], "consumer Volume Increment (0x00E9)");
    }
  }
  result = Ctl({"keys", "--positions"});
  EXPECT_TRUE(Contains(result.out, " 10  consumer Volume Increment (0x00E9)\n")) << result.out;
  EXPECT_TRUE(Contains(result.out, "147  marker\n"));

  result = Ctl({"apply", "--verify"});
  EXPECT_EQ(result.code, kExitOk) << result.out;
  EXPECT_TRUE(Contains(result.out, "applied and verified"));

  // Rates in Hz, or by their codes.
  for (const auto& [given, code, hz] : {std::tuple{"1000", 1, 1000}, {"8", 8, 125}, {"500", 2, 500}}) {
    result = Ctl({"rate", given});
    ASSERT_EQ(result.code, kExitOk) << result.out;
    EXPECT_TRUE(Contains(result.out, "report rate " + std::to_string(hz) + " Hz stored and sent"))
        << result.out;
    EXPECT_EQ(Keyboard().rateCode, code);
  }
  EXPECT_TRUE(Contains(Ctl({"status"}).out, "rate:          500 Hz (stored), 500 Hz (keyboard)"));
  const auto status = nlohmann::json::parse(Ctl({"status", "--json"}).out);
  EXPECT_EQ(status["rate"]["stored"]["hz"], 500);
  EXPECT_EQ(status["rate"]["keyboard"]["code"], 2);
  EXPECT_EQ(status["J6_Setting"], true);
  EXPECT_EQ(status["keyboards"][0]["serial"], "CTL0001");
  EXPECT_EQ(status["profile"]["name"], "Profile 1");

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
  EXPECT_EQ(LineOf(Ctl({"keys"}).out, "CapsLock"),
            "CapsLock      key:LCtrl             key Left Control (0xE0)");
  // The rate sent before the switch is still the stored one.
  EXPECT_TRUE(Contains(Ctl({"status"}).out, "rate:          500 Hz (stored)"));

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
  EXPECT_EQ(LineOf(Ctl({"keys"}).out, "D "), "D             key:F5                key F5 (0x3E)");
  EXPECT_EQ(Ctl({"dump"}).out, text);
  result = Ctl({"load", "-"}, file);
  EXPECT_EQ(result.code, kExitOk) << result.out;

  // Factory state: every key back to its own function, on the keyboard and in the profile.
  result = Ctl({"restore"});
  EXPECT_EQ(result.code, kExitOk) << result.out;
  EXPECT_EQ(Keyboard().keyTable, FactoryKeyTable());
  EXPECT_TRUE(Contains(Ctl({"profile", "show", "3"}).out, "keys that do something else:\n  none\n"));
}

// Every kind of function, brought to the keyboard from a settings file; what `keys` shows for each key,
// given back to `set` after every key was reset, gives the keyboard the same entries again.
TEST_F(CtlProcessTest, TheWordsKeysShowsGiveSetTheSameEntries) {
  StartSystem();
  const fs::path file = Sandbox() / "kinds.json";
  ASSERT_EQ(Ctl({"dump", file.string()}).code, kExitOk);
  std::string text = testing::ReadText(file);
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("\"macros\": []",
          "\"macros\": [{\"name\": \"a\", \"loops\": 1, \"loopEnabled\": false, \"delaysRecorded\": true, "
          "\"events\": [[\"A\", \"down\", 100], [\"A\", \"up\", 50]]}, {\"name\": \"b\", \"loops\": 2, "
          "\"loopEnabled\": true, \"delaysRecorded\": true, \"events\": [[\"B\", \"down\", 100]]}]");
  replace("\"combinations\": []",
          "\"combinations\": [{\"name\": \"c\", \"keys\": [\"LCtrl\", \"C\"]}, {\"name\": \"d\", \"keys\": "
          "[\"LShift\", \"LAlt\", \"Z\"]}]");
  const std::pair<std::string, std::string> kinds[] = {
      {"CapsLock", "key:LCtrl"},   {"Q", "media:play-pause"}, {"W", "media2:mute"},       {"E", "mouse:back"},
      {"R", "mouse:double-click"}, {"T", "base:copy"},        {"Y", "base:show-desktop"}, {"U", "macro:2"},
      {"I", "combination:2"},      {"O", "key:F5"},           {"P", "combination:1"},     {"Esc", "default"},
  };
  for (const auto& [key, action] : kinds) {
    replace("{\"key\": \"" + key + "\", \"action\": \"default\"}",
            "{\"key\": \"" + key + "\", \"action\": \"" + action + "\"}");
  }
  testing::PutText(file, text);
  CtlResult result = Ctl({"load", file.string()});
  ASSERT_EQ(result.code, kExitOk) << result.out;
  const emulator::KeyboardState before = Keyboard();

  result = Ctl({"keys", "--json"});
  ASSERT_EQ(result.code, kExitOk) << result.out;
  const auto shown = nlohmann::json::parse(result.out)["keys"];
  ASSERT_EQ(shown.size(), static_cast<size_t>(kKeyCount));
  std::map<std::string, std::string> words;
  for (const auto& key : shown) {
    ASSERT_TRUE(key["action"].is_string()) << key.dump();
    words[key["key"].get<std::string>()] = key["action"].get<std::string>();
  }
  for (const auto& [key, action] : kinds) EXPECT_EQ(words[key], action) << key;
  // The plain text shows the same words.
  EXPECT_EQ(LineOf(Ctl({"keys"}).out, "W "), "W             media2:mute           consumer Mute (0x00E2)");

  ASSERT_EQ(Ctl({"restore"}).code, kExitOk);
  ASSERT_NE(Keyboard().keyTable, before.keyTable);
  for (const auto& [key, action] : words) {
    if (action == "default") continue;
    result = Ctl({"set", key, action, "--no-apply"});
    ASSERT_EQ(result.code, kExitOk) << key << " " << action << ": " << result.out;
  }
  ASSERT_EQ(Ctl({"apply"}).code, kExitOk);
  const emulator::KeyboardState after = Keyboard();
  for (int position = 0; position < kKeyTablePositions; ++position)
    EXPECT_EQ(Meaning(after, position), Meaning(before, position)) << "position " << position;
}

// The profile page's four edits from the command line, with the page's rules.
TEST_F(CtlProcessTest, ProfilesAreRenamedNotedAndBoundAsOnTheProfilePage) {
  CtlResult result = Ctl({"profile", "rename", "2", "Games"});
  ASSERT_EQ(result.code, kExitOk) << result.out;
  const fs::path folder = fs::path(UserDataDir()) / "Profile";
  EXPECT_TRUE(Contains(result.out, "profile 2 renamed to \"Games\" (" + (folder / "Games.pro").string()))
      << result.out;
  EXPECT_EQ(fs::file_size(folder / "Games.pro"), kProfileFileSize);
  EXPECT_TRUE(fs::exists(folder / "Profile 2.pro")) << "the old file stays, as the page leaves it";
  EXPECT_TRUE(Contains(testing::ReadText(fs::path(UserDataDir()) / "Profile.ini"),
                       "Profile2=" + (folder / "Games.pro").string()));

  // After "--" a word may start with a dash.
  ASSERT_EQ(Ctl({"profile", "note", "2", "--", "--loud--"}).code, kExitOk);
  EXPECT_TRUE(Contains(Ctl({"profile", "show", "2"}).out, "note:     --loud--"));
  ASSERT_EQ(Ctl({"profile", "note", "2", "after work"}).code, kExitOk);
  result = Ctl({"profile", "bind", "2", "sh"});
  ASSERT_EQ(result.code, kExitOk) << result.out;
  const std::string shell = fs::canonical("/bin/sh").string();  // a link: its real file is kept
  EXPECT_TRUE(Contains(result.out, "profile 2 bound to " + shell + "; automatic switching is off"))
      << result.out;
  result = Ctl({"profile", "auto", "2", "on"});
  ASSERT_EQ(result.code, kExitOk) << result.out;
  EXPECT_TRUE(Contains(result.out, "automatic switching to profile 2 on")) << result.out;

  auto profiles = nlohmann::json::parse(Ctl({"profile", "list", "--json"}).out);
  ASSERT_EQ(profiles.size(), 7u);
  EXPECT_EQ(profiles[1]["name"], "Games");
  EXPECT_EQ(profiles[1]["note"], "after work");
  EXPECT_EQ(profiles[1]["program"], shell);
  EXPECT_EQ(profiles[1]["autoSwitch"], true);
  EXPECT_EQ(profiles[1]["file"], (folder / "Games.pro").string());
  EXPECT_EQ(profiles[0]["current"], true);
  EXPECT_EQ(profiles[1]["current"], false);
  EXPECT_TRUE(Contains(Ctl({"profile", "list"}).out, " 2  Games")) << Ctl({"profile", "list"}).out;
  // The file carries them, as the service reads them for the automatic switch.
  auto image = std::make_unique<tagProfileFile>();
  std::error_code ec;
  ASSERT_TRUE(ReadProfileFile((folder / "Games.pro").string(), *image, ec));
  EXPECT_EQ(NameText(image->name), u"Games");
  EXPECT_EQ(NameText(image->note), u"after work");
  EXPECT_EQ(image->autoSwitch, 1u);

  // Names another profile's file has (the old file of profile 2 among them) are refused.
  EXPECT_EQ(Ctl({"profile", "rename", "3", "Games"}).code, kExitUsage);
  EXPECT_EQ(Ctl({"profile", "rename", "2", "Profile 2"}).code, kExitUsage);
  EXPECT_EQ(Ctl({"profile", "rename", "2", "Games"}).code, kExitOk);

  ASSERT_EQ(Ctl({"profile", "unbind", "2"}).code, kExitOk);
  ASSERT_EQ(Ctl({"profile", "auto", "2", "off"}).code, kExitOk);
  ASSERT_EQ(Ctl({"profile", "note", "2", ""}).code, kExitOk);
  profiles = nlohmann::json::parse(Ctl({"profile", "list", "--json"}).out);
  EXPECT_TRUE(profiles[1]["program"].is_null());
  EXPECT_EQ(profiles[1]["autoSwitch"], false);
  EXPECT_EQ(profiles[1]["note"], "");

  // The current profile renamed: later changes go to its new file.
  ASSERT_EQ(Ctl({"profile", "rename", "1", "Main"}).code, kExitOk);
  ASSERT_EQ(Ctl({"set", "A", "key:B", "--no-apply"}).code, kExitOk);
  result = Ctl({"profile", "show", "1"});
  EXPECT_TRUE(Contains(result.out, "profile 1: Main (current)")) << result.out;
  EXPECT_TRUE(Contains(result.out, "A              key:B")) << result.out;
  ASSERT_TRUE(ReadProfileFile((folder / "Main.pro").string(), *image, ec));
  bool found = false;
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment key = ReadKeyAssignment(image->keys, i);
    if (key.keyCode != 0x41) continue;
    found = true;
    EXPECT_EQ(key, (KeyAssignment{0x41, TypeSingleKey, 0x42}));
  }
  EXPECT_TRUE(found);

  // A rename the index cannot record did not happen: its new file goes again.
  const fs::path index = fs::path(UserDataDir()) / "Profile.ini";
  fs::remove(index);
  fs::create_directory(index);
  result = Ctl({"profile", "rename", "4", "Broken"});
  EXPECT_EQ(result.code, kExitFailed) << result.out;
  EXPECT_TRUE(Contains(result.out, "Profile.ini cannot be written; nothing was changed")) << result.out;
  EXPECT_FALSE(fs::exists(folder / "Broken.pro"));
}

// The profile folder keeps a folder name that is not UTF-8 as its bytes; JSON cannot, and says so with a
// replacement character instead of ending the program.
TEST_F(CtlProcessTest, JsonAnswersTakeAProfileFolderWhoseNameIsNotUtf8) {
  const fs::path odd = Sandbox() / "data-\xff";
  fs::create_directories(odd);
  const std::string data = std::getenv("XDG_DATA_HOME");
  ::setenv("XDG_DATA_HOME", odd.c_str(), 1);
  const CtlResult result = Ctl({"profile", "list", "--json"});
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ASSERT_EQ(result.code, kExitOk) << result.out;
  const auto profiles = nlohmann::json::parse(result.out);
  EXPECT_TRUE(
      Contains(profiles[0]["file"].get<std::string>(), "data-\xEF\xBF\xBD/zomak/Profile/Profile 1.pro"))
      << result.out;
  fs::remove_all(odd);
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
