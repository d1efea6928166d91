// J6_Setting on the desktops of today (sway, other wlroots compositors, KWin, GNOME Shell, X11): a client
// bound to a profile comes to the front and the service switches to that profile and tells the
// configuration window (0x610); an unbound one changes nothing; `j6ctl status` names the source the
// service took.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings_store.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/win/message_window.h"
#include "service/task_messages.h"
#include "tests/service/bound_profile.h"
#include "tests/support/config_window.h"
#include "tests/support/rig.h"
#include "tests/support/service_test_support.h"
#include "tests/support/wayland_desktop.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PumpFor;
using testing::PumpUntil;

constexpr char kBound[] = "j6-foot-bound";
constexpr char kUnbound[] = "j6-foot-other";
constexpr char kThird[] = "j6-foot-third";

class ForegroundDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::TestApplication();
    test::PrepareHeadlessSession();
  }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    rig = std::make_unique<test::ServiceRig>(name, "FG00001");
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kService, rig->ExeDir()).fault, "");
    ASSERT_EQ(LoadKeyLayout(layout, rig->ExeDir()).count, kKeyCount);
    fs::remove_all(UserDataDir());
  }

  // Profile 2 (or another) is bound to the program of that file name, with a set-up of its own.
  void BindProfileTwo(const std::string& program, int number = 2) {
    const std::string title =
        Utf16ToUtf8(LangText(LangKey::str_profile_title)) + " " + std::to_string(number);
    std::error_code ec;
    ASSERT_TRUE(testing::WriteBoundProfile(layout, title, Utf8ToUtf16("/usr/local/bin/" + program), ec))
        << ec.message();
  }

  // The service started on the desktop, linked to the keyboard, with a configuration window registered.
  void StartService(std::vector<std::string> environment) {
    rig->StartKeyboard();
    rig->StartDriverHost();
    rig->StartService(std::move(environment));
    ASSERT_TRUE(rig->AwaitServiceLinked()) << rig->Service().Log();
    const WindowHandle window = rig->ServiceWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(TrySendMessage(window, kMsgRegisterConfigWindow, config.window.Handle(), 0));
  }

  // A copy of a program under another file name, as the service sees it through /proc/<pid>/exe.
  static fs::path CopyAs(const fs::path& program, const std::string& name) {
    const fs::path copy = test::Sandbox() / name;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  std::string StatusLine() {
    test::Child ctl(test::BinDir() / "j6ctl", {"status"}, test::Sandbox() / "j6ctl-status.log");
    ctl.WaitExit(30s);
    const std::string out = ctl.Log();
    const size_t at = out.find("foreground:");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  }

  // A window of another program takes the focus and changes nothing; then impersonate, on a connection of
  // its own to the desktop's bus, reports a process of the bound program that has no window, which must
  // change nothing either (fault: what the test says when it does); last the bound program's window
  // takes the focus, and the service switches to its profile.
  void OnlyTheDesktopIsBelieved(const std::vector<std::string>& client, const std::string& busAddress,
                                const std::function<void(QDBusConnection&, int pid)>& impersonate,
                                const char* fault, test::Child& desktop) {
    const fs::path window = test::BinDir() / "j6-wayland-window";
    test::Child other(CopyAs(window, kUnbound), {"other"}, test::Sandbox() / "other.log", client);
    PumpFor(2000ms);
    EXPECT_FALSE(config.LParamOf(kMsgProfileSwitched)) << "switched for an unbound program";
    fs::create_directories(test::Sandbox() / "impostor");
    const fs::path sleeper = test::Sandbox() / "impostor" / kBound;
    fs::copy_file("/bin/sleep", sleeper, fs::copy_options::overwrite_existing);
    test::Child boundButNoWindow(sleeper, {"60"}, test::Sandbox() / "impostor.log");
    {
      QDBusConnection impostor =
          QDBusConnection::connectToBus(QString::fromStdString(busAddress), "j6-impostor");
      impersonate(impostor, static_cast<int>(boundButNoWindow.Pid()));
    }
    QDBusConnection::disconnectFromBus("j6-impostor");
    PumpFor(1500ms);
    EXPECT_FALSE(config.LParamOf(kMsgProfileSwitched)) << fault;
    test::Child bound(CopyAs(window, kBound), {"bound"}, test::Sandbox() / "bound.log", client);
    ASSERT_TRUE(PumpUntil([&] { return config.LParamOf(kMsgProfileSwitched).has_value(); }, 20s))
        << rig->Service().Log() << desktop.Log() << bound.Log();
    EXPECT_EQ(*config.LParamOf(kMsgProfileSwitched), 1);
  }

  std::unique_ptr<test::ServiceRig> rig;
  KeyLayout layout{};
  test::ConfigWindow config{u"5570K_Foreground_Test_Config"};
};

TEST_F(ForegroundDesktopTest, SwayIpcFollowsTheFocusedNativeWindow) {
  std::string reason;
  const fs::path foot = test::ProgramInPath("foot");
  if (foot.empty()) GTEST_SKIP() << "foot is not installed (package foot)";
  auto sway = test::HeadlessSway::Start(&reason);
  if (!sway) GTEST_SKIP() << reason;

  BindProfileTwo(kBound);
  BindProfileTwo(kThird, 3);
  StartService({"SWAYSOCK=" + sway->IpcSocket(), "WAYLAND_DISPLAY=" + sway->WaylandDisplay(), "DISPLAY="});
  const std::vector<std::string> display = {"WAYLAND_DISPLAY=" + sway->WaylandDisplay()};
  test::Child bound(CopyAs(foot, kBound), {"--app-id", kBound, "sleep", "120"}, test::Sandbox() / "bound.log",
                    display);
  test::Child other(CopyAs(foot, kUnbound), {"--app-id", kUnbound, "sleep", "120"},
                    test::Sandbox() / "other.log", display);
  ASSERT_TRUE(sway->AwaitWindowOf(bound.Pid())) << bound.Log();
  ASSERT_TRUE(sway->AwaitWindowOf(other.Pid())) << other.Log();

  ASSERT_TRUE(sway->Command("[pid=" + std::to_string(other.Pid()) + "] focus"));
  EXPECT_EQ(sway->FocusedPid(), other.Pid());
  PumpFor(1500ms);
  EXPECT_FALSE(config.LParamOf(kMsgProfileSwitched)) << "switched for an unbound program";
  EXPECT_EQ(StatusLine(), "foreground:    sway IPC");

  ASSERT_TRUE(sway->Command("[pid=" + std::to_string(bound.Pid()) + "] focus"));
  const auto focused = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return config.LParamOf(kMsgProfileSwitched).has_value(); }, 20s))
      << rig->Service().Log();
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - focused);
  std::printf("switched %lld ms after the focus moved\n", static_cast<long long>(took.count()));
  EXPECT_EQ(*config.LParamOf(kMsgProfileSwitched), 1);
  SqliteRegistry hive(SqliteRegistry::UserHivePath());
  auto stored = std::make_unique<SettingsImage>();
  ASSERT_TRUE(ReloadSettings(hive, *stored));
  EXPECT_EQ(stored->proSettingSel, 1u);

  // sway restarted: its socket has a new name beside the old one, which the service finds again.
  sway.reset();
  sway = test::HeadlessSway::Start(&reason);
  ASSERT_TRUE(sway) << reason;
  test::Child third(CopyAs(foot, kThird), {"--app-id", kThird, "sleep", "120"}, test::Sandbox() / "third.log",
                    {"WAYLAND_DISPLAY=" + sway->WaylandDisplay()});
  ASSERT_TRUE(sway->AwaitWindowOf(third.Pid())) << third.Log();
  ASSERT_TRUE(sway->Command("[pid=" + std::to_string(third.Pid()) + "] focus"));
  EXPECT_TRUE(PumpUntil([&] { return config.Received(kMsgProfileSwitched, 2); }, 20s))
      << rig->Service().Log();
  EXPECT_NE(rig->Service().Log().find("foreground: sway IPC was lost"), std::string::npos);
}

// A wlroots compositor whose IPC the service does not know names no process: the activated window's app
// id stands for the program's file name.
TEST_F(ForegroundDesktopTest, ForeignToplevelListFollowsTheActivatedAppId) {
  std::string reason;
  const fs::path foot = test::ProgramInPath("foot");
  if (foot.empty()) GTEST_SKIP() << "foot is not installed (package foot)";
  auto sway = test::HeadlessSway::Start(&reason);
  if (!sway) GTEST_SKIP() << reason;

  BindProfileTwo(kBound);
  // Without $SWAYSOCK the IPC does not apply.
  StartService({"SWAYSOCK=", "I3SOCK=", "WAYLAND_DISPLAY=" + sway->WaylandDisplay(), "DISPLAY="});
  const std::vector<std::string> display = {"WAYLAND_DISPLAY=" + sway->WaylandDisplay()};
  test::Child bound(foot, {"--app-id", kBound, "sleep", "120"}, test::Sandbox() / "bound.log", display);
  test::Child other(foot, {"--app-id", kUnbound, "sleep", "120"}, test::Sandbox() / "other.log", display);
  ASSERT_TRUE(sway->AwaitWindowOf(bound.Pid())) << bound.Log();
  ASSERT_TRUE(sway->AwaitWindowOf(other.Pid())) << other.Log();

  ASSERT_TRUE(sway->Command("[pid=" + std::to_string(other.Pid()) + "] focus"));
  PumpFor(1500ms);
  EXPECT_FALSE(config.LParamOf(kMsgProfileSwitched)) << "switched for an unbound app id";
  EXPECT_EQ(StatusLine(), "foreground:    wlroots foreign-toplevel list (app ids)");
  EXPECT_NE(rig->Service().Log().find("sway IPC: neither $SWAYSOCK nor $I3SOCK is set"), std::string::npos)
      << rig->Service().Log();

  ASSERT_TRUE(sway->Command("[pid=" + std::to_string(bound.Pid()) + "] focus"));
  ASSERT_TRUE(PumpUntil([&] { return config.LParamOf(kMsgProfileSwitched).has_value(); }, 20s))
      << rig->Service().Log();
  EXPECT_EQ(*config.LParamOf(kMsgProfileSwitched), 1);
}

// Whether the name has an owner on the bus at that address within the limit.
bool AwaitBusName(const std::string& address, const char* name, std::chrono::milliseconds limit) {
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), "j6-test-probe");
  const bool found = PumpUntil(
      [&] { return bus.isConnected() && bus.interface()->isServiceRegistered(name).value(); }, limit);
  QDBusConnection::disconnectFromBus("j6-test-probe");
  return found;
}

// KWin runs a script the service hands it, which reports each activated window's process.
TEST_F(ForegroundDesktopTest, KWinScriptReportsTheActiveWindow) {
  std::string reason;
  auto kwin = test::HeadlessKWin::Start(&reason);
  if (!kwin) GTEST_SKIP() << reason;
  ASSERT_TRUE(AwaitBusName(kwin->BusAddress(), "org.kde.KWin", 20s)) << kwin->Process().Log();

  BindProfileTwo(kBound);
  const std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + kwin->BusAddress();
  StartService({bus, "SWAYSOCK=", "I3SOCK=", "WAYLAND_DISPLAY=" + kwin->WaylandDisplay(), "DISPLAY="});
  std::string line;
  ASSERT_TRUE(PumpUntil([&] { return (line = StatusLine()) == "foreground:    KWin script"; }, 20s))
      << line << rig->Service().Log();

  // A new window takes the focus: first one of another program, then the bound one.
  OnlyTheDesktopIsBelieved(
      {bus, "WAYLAND_DISPLAY=" + kwin->WaylandDisplay(), "QT_QPA_PLATFORM=wayland"}, kwin->BusAddress(),
      // A program that is not KWin tells the service about a bound process: it is not believed.
      [](QDBusConnection& impostor, int pid) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.zomak.J6.Foreground", "/org/zomak/J6/Foreground", "org.zomak.J6.Foreground", "Activated");
        call.setArguments({pid});
        EXPECT_EQ(impostor.call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
      },
      "switched for a report that did not come from KWin", kwin->Process());
}

// The reply to a call on the bus at that address, made until it succeeds within the limit.
std::optional<QDBusMessage> CallUntilAnswered(const std::string& address, QDBusMessage call,
                                              std::chrono::milliseconds limit) {
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), "j6-test-caller");
  std::optional<QDBusMessage> reply;
  PumpUntil(
      [&] {
        QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
        if (answer.type() == QDBusMessage::ReplyMessage) reply = answer;
        return reply.has_value();
      },
      limit);
  QDBusConnection::disconnectFromBus("j6-test-caller");
  return reply;
}

// GNOME Shell tells the focused window to the service's extension only.
TEST_F(ForegroundDesktopTest, GnomeShellExtensionReportsTheFocusedWindow) {
  std::string reason;
  auto shell = test::HeadlessGnomeShell::Start(&reason);
  if (!shell) GTEST_SKIP() << reason;
  ASSERT_TRUE(AwaitBusName(shell->BusAddress(), "org.gnome.Shell", 30s)) << shell->Process().Log();

  const std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + shell->BusAddress();
  const std::vector<std::string> environment = {
      bus, "SWAYSOCK=", "I3SOCK=", "WAYLAND_DISPLAY=" + shell->WaylandDisplay(), "DISPLAY="};
  BindProfileTwo(kBound);
  // Before the user enables the extension, the status says what to do.
  StartService(environment);
  std::string line;
  ASSERT_TRUE(PumpUntil(
      [&] { return (line = StatusLine()).find("GNOME Shell extension") != std::string::npos; }, 20s))
      << line;
  EXPECT_NE(line.find("GNOME Shell extension: its extension is not enabled (gnome-extensions enable "
                      "j6-profile-switch@zomak)"),
            std::string::npos)
      << line;

  QDBusMessage enable = QDBusMessage::createMethodCall("org.gnome.Shell", "/org/gnome/Shell",
                                                       "org.gnome.Shell.Extensions", "EnableExtension");
  enable.setArguments({QString("j6-profile-switch@zomak")});
  const auto enabled = CallUntilAnswered(shell->BusAddress(), enable, 20s);
  ASSERT_TRUE(enabled && enabled->arguments().value(0).toBool()) << shell->Process().Log();
  const auto left =
      CallUntilAnswered(shell->BusAddress(),
                        QDBusMessage::createMethodCall("org.gnome.Shell", "/org/zomak/J6/Foreground",
                                                       "org.zomak.J6.Foreground", "HideOverview"),
                        20s);
  ASSERT_TRUE(left) << shell->Process().Log();
  // The service takes the extension at its next look (it looks again every few seconds).
  ASSERT_TRUE(PumpUntil([&] { return (line = StatusLine()) == "foreground:    GNOME Shell extension"; }, 20s))
      << line << rig->Service().Log();

  OnlyTheDesktopIsBelieved(
      {bus, "WAYLAND_DISPLAY=" + shell->WaylandDisplay(), "QT_QPA_PLATFORM=wayland"}, shell->BusAddress(),
      // Another program sends the extension's signal with a bound process: it is not the shell.
      [](QDBusConnection& impostor, int pid) {
        QDBusMessage signal =
            QDBusMessage::createSignal("/org/zomak/J6/Foreground", "org.zomak.J6.Foreground", "FocusChanged");
        signal.setArguments({pid});
        EXPECT_TRUE(impostor.send(signal));
        impostor.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetId"));
      },
      "switched for a signal that did not come from the shell", shell->Process());
}

// An Xt program names no process on its window; the X server knows it all the same.
TEST_F(ForegroundDesktopTest, X11FollowsAProgramWhoseWindowNamesNoProcess) {
  std::string reason;
  const fs::path xlogo = test::ProgramInPath("xlogo");
  if (xlogo.empty()) GTEST_SKIP() << "xlogo is not installed (package x11-apps)";
  auto desktop = test::XDesktop::Start(&reason, "640x480x24");
  if (!desktop) GTEST_SKIP() << reason;

  BindProfileTwo("xlogo");
  StartService({"DISPLAY=" + desktop->Display(), "WAYLAND_DISPLAY=", "SWAYSOCK=", "I3SOCK="});
  PumpFor(1200ms);
  EXPECT_FALSE(config.LParamOf(kMsgProfileSwitched)) << "switched before the program came to the front";
  test::Child logo(xlogo, {}, test::Sandbox() / "xlogo.log", {"DISPLAY=" + desktop->Display()});
  ASSERT_TRUE(PumpUntil([&] { return config.LParamOf(kMsgProfileSwitched).has_value(); }, 20s))
      << rig->Service().Log() << logo.Log();
  EXPECT_EQ(*config.LParamOf(kMsgProfileSwitched), 1);
  EXPECT_EQ(StatusLine(), "foreground:    X11");
}

TEST_F(ForegroundDesktopTest, WithoutAnyDesktopTheStatusSaysWhy) {
  StartService({"DISPLAY=", "WAYLAND_DISPLAY=", "SWAYSOCK=", "I3SOCK=", "HYPRLAND_INSTANCE_SIGNATURE="});
  std::string line;
  ASSERT_TRUE(PumpUntil([&] { return (line = StatusLine()).find("none") != std::string::npos; }, 20s))
      << line;
  EXPECT_TRUE(line.starts_with("foreground:    none — the switch is off on this desktop because ")) << line;
  EXPECT_NE(line.find("X11: $DISPLAY is not set"), std::string::npos) << line;
  EXPECT_NE(line.find("sway IPC: neither $SWAYSOCK nor $I3SOCK is set"), std::string::npos) << line;
  EXPECT_NE(rig->Service().Log().find("foreground: none"), std::string::npos) << rig->Service().Log();
}

}  // namespace
}  // namespace j6
