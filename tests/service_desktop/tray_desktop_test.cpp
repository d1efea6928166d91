// The service on a private X desktop with an XEmbed tray (trayer) that starts after it: its icon is
// embedded soon after the tray came, a double click without a keyboard tells so and starts nothing, the
// icon comes back when the tray restarts, a right click shows our menu (its screenshot is kept as
// tray_menu_xembed.png in the sandbox), and its exit item ends the service. Skipped, with the reason,
// where Xvfb, evilwm or trayer cannot run.
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/program_messages.h"
#include "platform/win/window_messages.h"
#include "tests/service_desktop/x_screen.h"
#include "tests/support/await.h"
#include "tests/support/rig.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

// Each X query walks the whole tree: no need to ask more often than this.
constexpr auto kPollInterval = 50ms;
// How soon a user expects the icon in a tray that has just come up.
constexpr auto kIconDelay = 2s;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return test::PollUntil(done, limit, kPollInterval);
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      children.push_back(std::stoi(entry.path().filename()));
    }
  }
  return children;
}

// The icon's window once it has left the root for a socket of the tray: the service's window with the
// embedding's information, inside a window of another process.
std::optional<test::XScreen::Window> EmbeddedIcon(test::XScreen& x, pid_t service) {
  const xcb_atom_t pidAtom = x.Atom("_NET_WM_PID");
  const xcb_atom_t xembedInfo = x.Atom("_XEMBED_INFO");
  const std::vector<test::XScreen::Window> all = x.AllWindows();
  for (const test::XScreen::Window& w : all) {
    if (!w.mapped || w.width <= 1 || x.Cardinal(w.id, pidAtom) != static_cast<uint32_t>(service) ||
        !x.HasProperty(w.id, xembedInfo)) {
      continue;
    }
    for (const test::XScreen::Window& parent : all) {
      if (parent.id == w.parent && x.Cardinal(parent.id, pidAtom) != static_cast<uint32_t>(service)) return w;
    }
  }
  return std::nullopt;
}

class TrayDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    desktop = test::XDesktop::Start(&reason);
    if (!desktop) GTEST_SKIP() << reason;
    trayer = test::ProgramInPath("trayer");
    if (trayer.empty()) GTEST_SKIP() << "trayer is not installed (package trayer)";
    x = std::make_unique<test::XScreen>(desktop->Display());
    ASSERT_TRUE(x->Ok());
  }

  // A tray in the top right corner; ready once it holds the screen's tray selection. The time it got it.
  std::chrono::steady_clock::time_point StartTray() {
    tray = std::make_unique<test::Child>(
        trayer,
        std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64",
                                 "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"},
        test::Sandbox() / "trayer.log", std::vector<std::string>{"DISPLAY=" + desktop->Display()});
    EXPECT_TRUE(test::PollUntil(
        [&] { return !tray->Running() || x->SelectionOwner("_NET_SYSTEM_TRAY_S0") != XCB_NONE; }, 30s, 5ms))
        << tray->Log();
    EXPECT_TRUE(tray->Running()) << "trayer could not be started: " << tray->Log();
    return std::chrono::steady_clock::now();
  }

  // How long after `since` the icon was embedded; nothing when it was not within 30 s.
  std::optional<std::chrono::milliseconds> AwaitIcon(std::chrono::steady_clock::time_point since) {
    if (!test::PollUntil([&] { return (icon = EmbeddedIcon(*x, service->Pid())).has_value(); }, 30s, 20ms)) {
      return std::nullopt;
    }
    const auto delay =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    std::printf("the icon was embedded %lld ms after the tray came\n", static_cast<long long>(delay.count()));
    return delay;
  }

  std::unique_ptr<test::XDesktop> desktop;
  std::filesystem::path trayer;
  std::unique_ptr<test::XScreen> x;
  std::unique_ptr<test::Child> tray;
  std::unique_ptr<test::Child> service;
  std::optional<test::XScreen::Window> icon;
};

TEST_F(TrayDesktopTest, ATrayThatComesLaterGetsTheIconItsClicksWorkAndItComesBackAfterARestart) {
  // The service on the desktop before any tray, no keyboard and no driver host here, on the desktop's
  // display rather than the offscreen platform. Without a session bus, the library behind the look-up of
  // a StatusNotifierItem host keeps what it allocated for the failed connection; that is no leak of ours.
  const std::filesystem::path suppressions = test::Sandbox() / "lsan-dbus.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  service = std::make_unique<test::Child>(
      test::BinDir() / "J6_Setting", std::vector<std::string>{}, test::Sandbox() / "service.log",
      std::vector<std::string>{"DISPLAY=" + desktop->Display(),
                               "QT_QPA_PLATFORM=", "DBUS_SESSION_BUS_ADDRESS=",
                               "LSAN_OPTIONS=suppressions=" + suppressions.string()});
  ASSERT_TRUE(test::PollUntil(
      [&] {
        const WindowHandle task = FindWindow(kTaskWindowTitle);
        return task != 0 && WindowProcessId(task) == service->Pid();
      },
      30s, 20ms))
      << service->Log();
  std::this_thread::sleep_for(1s);  // a while with no tray at all
  ASSERT_FALSE(EmbeddedIcon(*x, service->Pid()));

  // The tray comes: the icon is in it soon after.
  const std::optional<std::chrono::milliseconds> delay = AwaitIcon(StartTray());
  ASSERT_TRUE(delay) << "the tray icon was not embedded" << service->Log();
  EXPECT_LT(*delay, kIconDelay) << service->Log();

  const auto serviceWindows = [&] { return x->WindowsOf(service->Pid()); };
  // The message box carries the program's name as its title; the icon's window carries it too, but is
  // far smaller.
  const auto IsMessageBox = [&](const test::XScreen::Window& w) {
    return w.mapped && w.width > 100 && x->Name(w.id) == "J6_Setting";
  };

  // A double click without a keyboard: the message box, and no program started.
  x->Click(icon->x + icon->width / 2, icon->y + icon->height / 2, 1, 2);
  std::optional<test::XScreen::Window> box;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const test::XScreen::Window& w : serviceWindows()) {
          if (IsMessageBox(w)) box = w;
        }
        return box.has_value();
      },
      30s))
      << "no message box";
  EXPECT_TRUE(ChildrenOf(service->Pid()).empty());
  x->Close(box->id);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const test::XScreen::Window& w : serviceWindows()) {
          if (IsMessageBox(w)) return false;
        }
        return true;
      },
      30s));

  // The tray restarts: the icon leaves with the old one and is in the new one soon after it came.
  tray->Stop();
  ASSERT_TRUE(WaitFor([&] { return !EmbeddedIcon(*x, service->Pid()); }, 30s));
  const std::optional<std::chrono::milliseconds> again = AwaitIcon(StartTray());
  ASSERT_TRUE(again) << "the tray icon was not embedded in the restarted tray" << service->Log();
  EXPECT_LT(*again, kIconDelay) << service->Log();

  // A right click: our menu of 75-pixel items, as the screen shows it.
  x->Click(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);
  std::optional<test::XScreen::Window> menu;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const test::XScreen::Window& w : serviceWindows()) {
          if (w.mapped && w.width == 75 && w.height > 44) menu = w;
        }
        return menu.has_value();
      },
      30s))
      << "no menu";
  std::this_thread::sleep_for(200ms);  // its first paint
  const int left = std::min(menu->x, icon->x) - 40;
  const int right = std::max(menu->x + menu->width, icon->x + icon->width) + 40;
  const int bottom = std::max(menu->y + menu->height, icon->y + icon->height) + 20;
  x->RootImage(left, 0, right - left, bottom)
      .save(QString::fromStdString((test::Sandbox() / "tray_menu_xembed.png").string()));

  // Its last item ends the service.
  x->Click(menu->x + menu->width / 2, menu->y + menu->height - 11, 1);
  const std::optional<int> status = service->WaitExit(30s);
  ASSERT_TRUE(status) << "the service did not end";
  EXPECT_EQ(*status, 0) << service->Log();
}

}  // namespace
}  // namespace j6
