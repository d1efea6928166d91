// The installed system: `cmake --install` into a temporary prefix lays out the programs, their data and
// the desktop files, and the installed programs, started as a user's session starts them, bring settings
// made with the installed j6ctl onto the emulated keyboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/ctl.h"
#include "core/device_tables.h"
#include "core/key_layout.h"
#include "core/settings_store.h"
#include "core/write_check.h"
#include "ctl_test_support.h"
#include "emulator/keyboard_flash.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"

namespace j6 {
namespace {

using testing::Contains;
using testing::PollUntil;
using testing::Program;
using testing::ReadText;
using testing::Sandbox;
namespace fs = std::filesystem;

KeyEntry EntryOf(const KeyTable& table, uint8_t keyCode) {
  const auto position = PositionOfKey(keyCode);
  EXPECT_TRUE(position) << int{keyCode};
  return position ? ReadKeyEntry(table, *position) : KeyEntry{};
}

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::error_code ec;
    fs::permissions(std::getenv("XDG_RUNTIME_DIR"), fs::perms::owner_all, fs::perm_options::replace, ec);
    s_prefix = new fs::path(Sandbox() / "prefix");
    fs::remove_all(*s_prefix);
    const testing::CtlResult install =
        testing::RunToEnd(std::getenv("J6_CMAKE_COMMAND"),
                          {"--install", std::getenv("J6_BUILD_DIR"), "--prefix", s_prefix->string()});
    ASSERT_EQ(install.code, 0) << install.out;
  }
  static const fs::path& Prefix() { return *s_prefix; }
  static fs::path* s_prefix;
};
fs::path* InstallTest::s_prefix = nullptr;

TEST_F(InstallTest, ProgramsDataAndDesktopFilesLandWhereTheSystemLooksForThem) {
  const fs::path programs = Prefix() / "lib" / "j6";
  for (const char* program : {"J6_Setting", "zokeyd", "j6ctl"}) {
    const fs::path link = Prefix() / "bin" / program;
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/j6") / program);
    EXPECT_TRUE(fs::is_regular_file(programs / program));
  }
  EXPECT_TRUE(fs::is_regular_file(programs / "j6-keyboard"));
  EXPECT_EQ(fs::read_symlink(Prefix() / "bin" / "j6-keyboard"), fs::path("../lib/j6/j6-keyboard"));
  // The data lives in share/j6; the programs, which look beside themselves, find it through a relative
  // link for each entry there.
  const fs::path data = Prefix() / "share" / "j6";
  for (const char* file : {"language.xml", "ButtonPos.xml", "help", "skins"}) {
    EXPECT_TRUE(fs::exists(data / file)) << file;
    EXPECT_FALSE(fs::is_symlink(data / file)) << file;
    ASSERT_TRUE(fs::is_symlink(programs / file)) << file;
    EXPECT_EQ(fs::read_symlink(programs / file), fs::path("../../share/j6") / file);
  }
  EXPECT_TRUE(fs::is_regular_file(programs / "language.xml"));
  EXPECT_TRUE(fs::is_regular_file(programs / "help" / "index.html"));
  EXPECT_TRUE(fs::is_regular_file(programs / "skins" / "5570K_Normal.bmp"));
  for (const auto& entry : fs::directory_iterator(data)) {
    EXPECT_TRUE(fs::is_symlink(programs / entry.path().filename())) << entry.path();
  }
  // What the build has made of the parts that come later goes along.
  for (const char* part : {"J6_Config", "KeyCatch.so"}) {
    EXPECT_EQ(fs::exists(programs / part), fs::exists(testing::BuildBin() / part)) << part;
  }
  EXPECT_EQ(fs::exists(Prefix() / "bin" / "J6_Config"), fs::exists(testing::BuildBin() / "J6_Config"));
  EXPECT_EQ(fs::exists(Prefix() / "share" / "applications" / "j6-config.desktop"),
            fs::exists(testing::BuildBin() / "J6_Config"));

  // The rule opens the keyboard to the user at the seat and has the user's service manager start the
  // driver host when it arrives; the driver host is not kept running in sessions without it.
  const std::string rule = ReadText(Prefix() / "lib/udev/rules.d/70-j6-keyboard.rules");
  EXPECT_TRUE(
      Contains(rule,
               "ATTR{idVendor}==\"04d9\", ATTR{idProduct}==\"a059\", TAG+=\"uaccess\", TAG+=\"systemd\", "
               "ENV{SYSTEMD_USER_WANTS}+=\"zokeyd.service\"\n"))
      << rule;
  const std::string driverUnit = ReadText(Prefix() / "lib/systemd/user/zokeyd.service");
  EXPECT_TRUE(Contains(driverUnit, "\nExecStart=" + (programs / "zokeyd").string() + "\n")) << driverUnit;
  EXPECT_FALSE(Contains(driverUnit, "\n[Install]")) << driverUnit;
  const std::string serviceUnit = ReadText(Prefix() / "lib/systemd/user/j6-setting.service");
  EXPECT_TRUE(Contains(serviceUnit, "\nExecStart=" + (programs / "J6_Setting").string() + "\n"))
      << serviceUnit;
  EXPECT_TRUE(Contains(serviceUnit, "WantedBy=graphical-session.target"));
  const std::string autostart = ReadText(Prefix() / "etc/xdg/autostart/j6-setting.desktop");
  EXPECT_TRUE(Contains(autostart, "\nExec=" + (programs / "J6_Setting").string() + "\n")) << autostart;
  EXPECT_TRUE(Contains(autostart, "\nX-systemd-skip=true\n")) << autostart;
  // Every program a user starts has its man page, dated and numbered from the release.
  const std::string release = std::string(" \"") + std::getenv("J6_RELEASE_DATE") + "\" \"J6 keyboard " +
                              std::getenv("J6_VERSION") + "\" ";
  for (const auto& [page, title] :
       std::vector<std::pair<std::string, std::string>>{{"man1/j6ctl.1", ".TH J6CTL 1"},
                                                        {"man1/J6_Config.1", ".TH J6_CONFIG 1"},
                                                        {"man1/J6_Setting.1", ".TH J6_SETTING 1"},
                                                        {"man1/j6-keyboard.1", ".TH J6\\-KEYBOARD 1"},
                                                        {"man8/zokeyd.8", ".TH ZOKEYD 8"}}) {
    const std::string text = ReadText(Prefix() / "share/man" / page);
    EXPECT_EQ(text.rfind(title + release, 0), 0u) << page << ": " << text.substr(0, text.find('\n'));
  }
  // What software centres read: the metainfo naming the keyboard's USB id and this release.
  const std::string metainfo =
      ReadText(Prefix() / "share/metainfo/org.example.j6_keyboard.config.metainfo.xml");
  EXPECT_TRUE(Contains(metainfo, "<modalias>usb:v04D9pA059*</modalias>")) << metainfo;
  EXPECT_TRUE(Contains(metainfo, std::string("<release version=\"") + std::getenv("J6_VERSION") +
                                     "\" date=\"" + std::getenv("J6_RELEASE_DATE") + "\">"))
      << metainfo;
  EXPECT_TRUE(Contains(metainfo, "<launchable type=\"desktop-id\">j6-config.desktop</launchable>"));
  EXPECT_TRUE(Contains(ReadText(Prefix() / "share/icons/hicolor/scalable/apps/j6-config.svg"), "<svg "));
  // The shell completions where bash-completion, zsh and fish look for them.
  for (const char* script : {"share/bash-completion/completions/j6ctl", "share/zsh/vendor-completions/_j6ctl",
                             "share/fish/vendor_completions.d/j6ctl.fish"}) {
    EXPECT_TRUE(Contains(ReadText(Prefix() / script), "profile rename")) << script;
  }
  // The skin generator's program icon, under its size and the name the desktop files use.
  ASSERT_TRUE(fs::exists(testing::BuildBin() / "skins/icon/app.png"));
  EXPECT_TRUE(fs::exists(Prefix() / "share/icons/hicolor/128x128/apps/j6-config.png"));
  EXPECT_TRUE(fs::exists(Prefix() / "share/icons/hicolor/16x16/apps/j6-config.png"));
  // GNOME Shell finds an extension in a folder named by the uuid its metadata gives.
  EXPECT_TRUE(
      Contains(ReadText(Prefix() / "share/gnome-shell/extensions/j6-profile-switch@zomak/metadata.json"),
               "\"uuid\": \"j6-profile-switch@zomak\""));
}

// A package build installs into a staging root: every file lands below it, and what the files say names
// the prefix the package will have.
TEST_F(InstallTest, AStagingRootTakesEveryFileButNoPathInThem) {
  const fs::path root = Sandbox() / "staging";
  fs::remove_all(root);
  ::setenv("DESTDIR", root.c_str(), 1);
  const testing::CtlResult install = testing::RunToEnd(
      std::getenv("J6_CMAKE_COMMAND"), {"--install", std::getenv("J6_BUILD_DIR"), "--prefix", "/usr"});
  ::unsetenv("DESTDIR");
  ASSERT_EQ(install.code, 0) << install.out;
  EXPECT_EQ(fs::read_symlink(root / "usr/bin/j6ctl"), fs::path("../lib/j6/j6ctl"));
  EXPECT_TRUE(
      Contains(ReadText(root / "usr/lib/systemd/user/zokeyd.service"), "\nExecStart=/usr/lib/j6/zokeyd\n"));
  EXPECT_TRUE(
      Contains(ReadText(root / "etc/xdg/autostart/j6-setting.desktop"), "\nExec=/usr/lib/j6/J6_Setting\n"));
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_FALSE(Contains(entry.path().string(), (root / root.relative_path()).string())) << entry.path();
  }
}

TEST_F(InstallTest, TheInstalledSystemBringsSettingsOntoTheKeyboard) {
  fs::remove(SqliteRegistry::UserHivePath());
  fs::remove_all(UserDataDir());
  const fs::path state = Sandbox() / "installed-keyboard.state";
  fs::remove(state);
  const fs::path programs = Prefix() / "lib" / "j6";
  const fs::path bin = Prefix() / "bin";
  Program keyboard(programs / "j6-keyboard", {"--serial", "INST001", "--state", state.string()},
                   Sandbox() / "keyboard.log");
  Program driverHost(bin / "zokeyd", {"--emulated-only"}, Sandbox() / "zokeyd.log");
  Program service(bin / "J6_Setting", {}, Sandbox() / "service.log");
  auto ctl = [&](const std::vector<std::string>& arguments) {
    return testing::RunToEnd(bin / "j6ctl", arguments);
  };
  ASSERT_TRUE(PollUntil([&] { return ctl({"status"}).code == cli::kExitOk; })) << ctl({"status"}).out;

  // One of each kind the keyboard's table has: another key, a consumer usage, a mouse function, a
  // combination block.
  for (const auto& [key, action] :
       std::vector<std::pair<std::string, std::string>>{{"A", "media:volume-up"},
                                                        {"B", "mouse:double-click"},
                                                        {"CapsLock", "key:F5"},
                                                        {"C", "base:copy"},
                                                        {"Num7", "media:play-pause"},
                                                        {"Esc", "mouse:middle"}}) {
    ASSERT_EQ(ctl({"set", key, action, "--no-apply"}).code, cli::kExitOk) << key;
  }
  ASSERT_TRUE(PollUntil([&] { return ctl({"apply", "--verify"}).code == cli::kExitOk; }));

  const auto loaded = emulator::KeyboardFlash(state.string()).Load();
  ASSERT_TRUE(loaded.error.empty()) << loaded.error;
  const KeyTable& table = loaded.state.keyTable;
  // The entries the encoding gives for these assignments, byte for byte.
  EXPECT_EQ(ReadKeyEntry(table, 10), (KeyEntry{0x04, 0x00, 0x00, 0xE9}));  // A always sits at 10
  EXPECT_EQ(EntryOf(table, 0x42), (KeyEntry{0x02, 0x00, 0x01, 0x01}));     // double click
  EXPECT_EQ(EntryOf(table, 0x14), (KeyEntry{0x00, 0x3E, 0x00, 0x00}));     // F5's usage
  EXPECT_EQ(EntryOf(table, 0x43), (KeyEntry{0x23, 0x00, 0x01, 0x08}));     // combination 1
  EXPECT_EQ(loaded.state.combinations[0], (CombinationBlock{0, 0xE0, 0, 0x06, 0, 0, 0, 0}));  // Ctrl+C
  EXPECT_EQ(EntryOf(table, 0x67), (KeyEntry{0x04, 0x00, 0x00, 0xCD}));                        // play/pause
  EXPECT_EQ(EntryOf(table, 0x1B), (KeyEntry{0x02, 0x00, 0x04, 0x00}));                        // middle button
  EXPECT_EQ(ReadKeyEntry(table, kMarkerPosition), (KeyEntry{0x70, 0xFF, 0x00, 0x00}));
  // And every other position as the translation of the stored settings gives it.
  SqliteRegistry hive(SqliteRegistry::UserHivePath());
  auto settings = std::make_unique<SettingsImage>();
  ASSERT_TRUE(ReloadSettings(hive, *settings));
  EXPECT_EQ(table, ExpectedApply(*settings, FactoryKeyTable()).keyTable);

  // The profiles are the user's, never beside the installed programs.
  EXPECT_TRUE(fs::is_regular_file(UserDataDir() + "/Profile.ini"));
  EXPECT_FALSE(fs::exists(programs / "Profile"));
  EXPECT_FALSE(fs::exists(programs / "Profile.ini"));
}

}  // namespace
}  // namespace j6
