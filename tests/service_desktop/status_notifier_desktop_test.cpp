// The service with a real StatusNotifierItem host: xfce4-panel with only its status tray plugin, on a
// private X desktop and a private session bus, started after the service. The icon exports its menu over
// the bus (the host renders it; its screenshot is kept as tray_menu_sni.png in the sandbox), the menu holds
// the tray's two items in the language's words, and its exit item, clicked through the bus as the host
// does, ends the service and the configuration with it. Skipped, with the reason, where a program it needs
// is not installed.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/program_messages.h"
#include "platform/win/window_messages.h"
#include "tests/service_desktop/x_screen.h"
#include "tests/support/await.h"
#include "tests/support/private_bus.h"
#include "tests/support/rig.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A session bus of the test's own that starts nothing on demand, asked through gdbus.
class SessionBus {
 public:
  static std::unique_ptr<SessionBus> Start(std::string* reason) {
    const fs::path gdbus = test::ProgramInPath("gdbus");
    if (gdbus.empty()) {
      *reason = "gdbus is not installed (package libglib2.0-bin)";
      return nullptr;
    }
    auto bus = test::PrivateBus::Start(reason, test::PrivateBus::Kind::kSessionActivatingNothing);
    if (!bus) return nullptr;
    return std::unique_ptr<SessionBus>(new SessionBus(gdbus, std::move(bus)));
  }

  const std::string& Address() const { return m_bus->Address(); }

  // What the method answered, as gdbus prints it; nothing when the call failed.
  std::optional<std::string> Call(const std::string& destination, const std::string& path,
                                  const std::string& method, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command = {"call",          "--address", Address(),  "--dest", destination,
                                        "--object-path", path,        "--method", method,   "--"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path log = test::Sandbox() / ("gdbus-" + std::to_string(++m_calls) + ".log");
    test::Child gdbus(m_gdbus, command, log);
    const std::optional<int> status = gdbus.WaitExit(20s);
    if (status != 0) return std::nullopt;
    return gdbus.Log();
  }

  bool NameHasOwner(const std::string& name) {
    return Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                {name}) == "(true,)\n";
  }

  std::optional<std::string> Property(const std::string& destination, const std::string& path,
                                      const std::string& interface, const std::string& name) {
    return Call(destination, path, "org.freedesktop.DBus.Properties.Get", {interface, name});
  }

 private:
  SessionBus(fs::path gdbus, std::unique_ptr<test::PrivateBus> bus)
      : m_gdbus(std::move(gdbus)), m_bus(std::move(bus)) {}
  fs::path m_gdbus;
  std::unique_ptr<test::PrivateBus> m_bus;
  int m_calls = 0;
};

// The configuration store's daemon, which the bus would start on demand, named by its service file.
fs::path XfconfDaemon() {
  std::ifstream service("/usr/share/dbus-1/services/org.xfce.Xfconf.service");
  std::string line;
  while (std::getline(service, line)) {
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  }
  return {};
}

// One panel along the top of the screen holding nothing but the status tray.
void WritePanelConfig(const fs::path& configHome) {
  const fs::path dir = configHome / "xfce4" / "xfconf" / "xfce-perchannel-xml";
  fs::create_directories(dir);
  std::ofstream(dir / "xfce4-panel.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";
}

// The program icon's orange, where the panel shows it along the top of the screen: the centre of its
// pixels.
std::optional<std::pair<int, int>> IconOnPanel(test::XScreen& x, int width) {
  const std::vector<uint32_t> pixels = x.RootPixels(0, 0, width, 40);
  long sumX = 0;
  long sumY = 0;
  long count = 0;
  for (int y = 0; y < 40 && !pixels.empty(); ++y) {
    for (int column = 0; column < width; ++column) {
      const uint32_t p = pixels[static_cast<size_t>(y * width + column)];
      const int r = (p >> 16) & 0xFF;
      const int g = (p >> 8) & 0xFF;
      const int b = p & 0xFF;
      if (r > 200 && g > 60 && g < 170 && b < 90) {
        sumX += column;
        sumY += y;
        ++count;
      }
    }
  }
  if (count < 10) return std::nullopt;
  return std::pair{static_cast<int>(sumX / count), static_cast<int>(sumY / count)};
}

TEST(StatusNotifierDesktopTest, TheHostGetsTheMenuWithTheTrayItemsAndItsExitEndsServiceAndConfiguration) {
  std::string reason;
  const fs::path panel = test::ProgramInPath("xfce4-panel");
  const fs::path xfconfd = XfconfDaemon();
  if (panel.empty()) GTEST_SKIP() << "xfce4-panel is not installed (package xfce4-panel)";
  if (xfconfd.empty() || !fs::exists(xfconfd)) GTEST_SKIP() << "xfconfd is not installed (package xfconf)";
  const auto desktop = test::XDesktop::Start(&reason);
  if (!desktop) GTEST_SKIP() << reason;
  auto bus = SessionBus::Start(&reason);
  if (!bus) GTEST_SKIP() << reason;
  test::XScreen x(desktop->Display());
  ASSERT_TRUE(x.Ok());

  // The texts the menu must carry, and the main window's title.
  ASSERT_EQ(LoadLanguageStrings(LanguageApp::kService, test::BinDir().string() + "/").fault, "");
  const std::string setup = Utf16ToUtf8(LangText(LangKey::str_configuration));
  const std::string exit = Utf16ToUtf8(LangText(LangKey::str_exit));

  // On this bus Qt keeps what it allocated for the look-up of a host in its own caches; that is no leak
  // of ours. The full stacks let the suppression name Qt's function.
  const fs::path suppressions = test::Sandbox() / "lsan-qtdbus.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:QDBusMetaObject::createMetaObject\n";
  const std::vector<std::string> session = {
      "DISPLAY=" + desktop->Display(), "DBUS_SESSION_BUS_ADDRESS=" + bus->Address(), "NO_AT_BRIDGE=1",
      "LSAN_OPTIONS=suppressions=" + suppressions.string(), "ASAN_OPTIONS=fast_unwind_on_malloc=0"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), session.begin(), session.end());
    return more;
  };

  // The keyboard, for the configuration to open; the service first, before any tray.
  test::ServiceRig rig("status-notifier", "SNI0001");
  rig.StartKeyboard();
  rig.StartDriverHost();
  test::Child service(test::BinDir() / "J6_Setting", {}, test::Sandbox() / "service.log",
                      with({"QT_QPA_PLATFORM="}));
  ASSERT_TRUE(test::PollUntil(
      [&] {
        const WindowHandle task = FindWindow(kTaskWindowTitle);
        return task != 0 && WindowProcessId(task) == service.Pid();
      },
      30s, 20ms))
      << service.Log();

  // The panel, with its configuration store, after the service.
  const fs::path panelConfig = test::Sandbox() / "panel-config";
  WritePanelConfig(panelConfig);
  const std::vector<std::string> panelSession =
      with({"XDG_CONFIG_HOME=" + panelConfig.string(),
            "XDG_CACHE_HOME=" + (test::Sandbox() / "panel-cache").string(), "SESSION_MANAGER="});
  test::Child store(xfconfd, {}, test::Sandbox() / "xfconfd.log", panelSession);
  ASSERT_TRUE(test::PollUntil([&] { return bus->NameHasOwner("org.xfce.Xfconf"); }, 30s, 50ms))
      << store.Log();
  test::Child tray(panel, {"--disable-wm-check"}, test::Sandbox() / "xfce4-panel.log", panelSession);
  ASSERT_TRUE(test::PollUntil(
      [&] {
        return bus->Property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher",
                             "IsStatusNotifierHostRegistered") == "(<true>,)\n";
      },
      30s, 50ms))
      << tray.Log();

  // The service's item registers with the host.
  std::string item;
  std::string itemPath;
  const std::regex itemName(R"('(:[0-9.]+)(/[^']*)')");
  ASSERT_TRUE(test::PollUntil(
      [&] {
        const auto items = bus->Property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                         "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
        std::smatch match;
        if (!items || !std::regex_search(*items, match, itemName)) return false;
        item = match[1];
        itemPath = match[2];
        return true;
      },
      30s, 50ms))
      << service.Log();
  EXPECT_EQ(bus->Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.GetConnectionUnixProcessID", {item}),
            "(uint32 " + std::to_string(service.Pid()) + ",)\n");

  // It names a menu, and the menu holds the two items in the language's words around a separator.
  const auto menuProperty = bus->Property(item, itemPath, "org.kde.StatusNotifierItem", "Menu");
  ASSERT_TRUE(menuProperty);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(*menuProperty, match, std::regex(R"(objectpath '([^']+)')")))
      << *menuProperty;
  const std::string menuPath = match[1];
  EXPECT_NE(menuPath, "/NO_DBUSMENU");
  const auto layout = bus->Call(item, menuPath, "com.canonical.dbusmenu.GetLayout", {"0", "-1", "@as []"});
  ASSERT_TRUE(layout);
  // Each item: its id, then its properties; an icon's bytes hold no braces.
  std::vector<std::pair<std::string, std::string>> entries;  // id, label or "separator"
  const std::regex entry(R"(<\((\d+), \{([^{}]*)\})");
  for (auto it = std::sregex_iterator(layout->begin(), layout->end(), entry); it != std::sregex_iterator();
       ++it) {
    const std::string properties = (*it)[2];
    std::smatch label;
    if (properties.find("'type': <'separator'>") != std::string::npos) {
      entries.emplace_back((*it)[1], "separator");
    } else if (std::regex_search(properties, label, std::regex(R"('label': <'([^']*)'>)"))) {
      entries.emplace_back((*it)[1], label[1]);
    }
  }
  ASSERT_EQ(entries.size(), 3u) << *layout;
  EXPECT_EQ(entries[0].second, setup);
  EXPECT_EQ(entries[1].second, "separator");
  EXPECT_EQ(entries[2].second, exit);

  // As the host renders it on a right click, for a look.
  std::optional<std::pair<int, int>> icon;
  ASSERT_TRUE(test::PollUntil([&] { return (icon = IconOnPanel(x, 1024)).has_value(); }, 30s, 50ms))
      << "the panel shows no icon";
  std::set<xcb_window_t> before;
  for (const auto& w : x.AllWindows()) before.insert(w.id);
  x.Click(icon->first, icon->second, 3);
  std::optional<test::XScreen::Window> popup;
  EXPECT_TRUE(test::PollUntil(
      [&] {
        for (const auto& w : x.AllWindows()) {
          if (w.mapped && !before.count(w.id) && w.height > 40 && w.y >= 16) popup = w;
        }
        return popup.has_value();
      },
      30s, 50ms))
      << "the host showed no menu";
  if (popup) {
    std::this_thread::sleep_for(300ms);  // its first paint
    x.RootImage(0, 0, std::max(popup->x + popup->width + 40, 200), popup->y + popup->height + 20)
        .save(QString::fromStdString((test::Sandbox() / "tray_menu_sni.png").string()));
    x.Type(1);  // Escape closes it
  }

  // The configuration, with its main window up; it has told the service of itself by then.
  ASSERT_EQ(LoadLanguageStrings(LanguageApp::kConfig, test::BinDir().string() + "/").fault, "");
  test::Child config(test::BinDir() / "J6_Config", {}, test::Sandbox() / "config.log",
                     with({"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="}));
  ASSERT_TRUE(test::PollUntil(
      [&] {
        for (const auto& w : x.WindowsOf(config.Pid())) {
          if (w.mapped && w.width > 300) return true;
        }
        return false;
      },
      30s, 50ms))
      << config.Log();

  // The host's click on Exit, through the bus: the service ends, and the configuration with it.
  ASSERT_TRUE(
      bus->Call(item, menuPath, "com.canonical.dbusmenu.Event", {entries[2].first, "clicked", "<0>", "0"}));
  const std::optional<int> serviceStatus = service.WaitExit(30s);
  ASSERT_TRUE(serviceStatus) << "the service did not end";
  EXPECT_EQ(*serviceStatus, 0) << service.Log();
  const std::optional<int> configStatus = config.WaitExit(30s);
  ASSERT_TRUE(configStatus) << "the configuration did not end";
  EXPECT_EQ(*configStatus, 0) << config.Log();
}

}  // namespace
}  // namespace j6
