// The running system for the j6ctl tests that change the settings from several processes at once: the
// emulated keyboard, the driver host and the service, j6ctl run to its end or started beside others, and
// what the hive, the current profile file and the keyboard hold afterwards.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/profile_file.h"
#include "core/settings_record.h"
#include "core/settings_store.h"
#include "core/write_check.h"
#include "ctl_test_support.h"
#include "emulator/keyboard_flash.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"

namespace j6::testing {

class CtlSystemTest : public ::testing::Test {
 protected:
  static void PrepareSession() {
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

  static CtlResult Ctl(const std::vector<std::string>& arguments) {
    return RunToEnd(BuildBin() / "j6ctl", arguments);
  }

  // j6ctl started and left running; Finish gives its result.
  struct Running {
    pid_t pid = -1;
    fs::path log;
  };
  static Running Start(const std::vector<std::string>& arguments) {
    static int started = 0;
    Running running;
    running.log = Sandbox() / ("started-" + std::to_string(++started) + ".log");
    running.pid = Spawn(BuildBin() / "j6ctl", arguments, running.log);
    return running;
  }
  static CtlResult Finish(const Running& running) {
    int status = 0;
    ::waitpid(running.pid, &status, 0);
    CtlResult result;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(running.log);
    return result;
  }

  // The keyboard, the driver host and the service, up and connected to each other.
  void StartSystem(std::vector<std::string> keyboardArguments = {}) {
    std::vector<std::string> arguments = {"--serial", "CTL0002", "--state", m_state.string()};
    arguments.insert(arguments.end(), keyboardArguments.begin(), keyboardArguments.end());
    m_keyboard = std::make_unique<Program>(BuildBin() / "j6-keyboard", arguments, Sandbox() / "keyboard.log");
    m_driverHost = std::make_unique<Program>(
        BuildBin() / "zokeyd", std::vector<std::string>{"--emulated-only"}, Sandbox() / "zokeyd.log");
    m_service = std::make_unique<Program>(BuildBin() / "J6_Setting", std::vector<std::string>{},
                                          Sandbox() / "service.log");
    ASSERT_TRUE(PollUntil([] { return Ctl({"status"}).code == 0; })) << Ctl({"status"}).out;
    // The service's own link is up once an apply reaches the keyboard.
    ASSERT_TRUE(PollUntil([] { return Ctl({"apply", "--verify"}).code == 0; }));
  }

  emulator::KeyboardState Keyboard() const {
    const auto loaded = emulator::KeyboardFlash(m_state.string()).Load();
    EXPECT_TRUE(loaded.error.empty()) << loaded.error;
    return loaded.state;
  }

  // The five values as the hive holds them now.
  static std::unique_ptr<SettingsImage> Stored() {
    auto settings = std::make_unique<SettingsImage>();
    SqliteRegistry registry(SqliteRegistry::UserHivePath());
    EXPECT_TRUE(ReloadSettings(registry, *settings));
    return settings;
  }

  // The file of profile slot (0..6) as the default index names it.
  static fs::path ProfilePath(int slot) {
    return fs::path(UserDataDir()) / "Profile" / ("Profile " + std::to_string(slot + 1) + ".pro");
  }

  static std::unique_ptr<tagProfileFile> ProfileImage(int slot) {
    auto image = std::make_unique<tagProfileFile>();
    std::error_code ec;
    EXPECT_TRUE(ReadProfileFile(ProfilePath(slot).string(), *image, ec)) << ProfilePath(slot) << ec.message();
    return image;
  }

  // The assignment of the key with this code in a table, if the table has it.
  static std::optional<KeyAssignment> AssignmentOf(const KeySettingBytes& table, uint32_t code) {
    for (int i = 0; i < kKeyCount; ++i) {
      const KeyAssignment key = ReadKeyAssignment(table, i);
      if (key.keyCode == code) return key;
    }
    return std::nullopt;
  }

  // Whether the keyboard's key table is what the stored settings give when applied to it.
  ::testing::AssertionResult KeyboardHoldsStored() const {
    const emulator::KeyboardState state = Keyboard();
    const WrittenTables expected = ExpectedApply(*Stored(), state.keyTable);
    if (expected.keyTable == state.keyTable) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the keyboard's key table differs from the stored settings";
  }

  std::string Logs() const {
    return "--- service:\n" + (m_service ? m_service->Log() : "") + "--- keyboard:\n" +
           (m_keyboard ? m_keyboard->Log() : "");
  }

  fs::path m_state;
  std::unique_ptr<Program> m_keyboard;
  std::unique_ptr<Program> m_driverHost;
  std::unique_ptr<Program> m_service;
};

}  // namespace j6::testing
