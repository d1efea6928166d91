// The service on a private X desktop with an XEmbed tray (trayer): its icon is embedded, a double click
// without a keyboard tells so and starts nothing, a right click shows our menu, and its exit item ends the
// service. Skipped, with the reason, where Xvfb, evilwm or trayer cannot run.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/await.h"
#include "tests/support/rig.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

// Each X query walks the whole tree: no need to ask more often than this.
constexpr auto kPollInterval = 50ms;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return test::PollUntil(done, limit, kPollInterval);
}

// The X side: windows by property, and the mouse through XTEST.
class XSession {
 public:
  explicit XSession(const std::string& display) : m_connection(xcb_connect(display.c_str(), nullptr)) {
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  }
  ~XSession() { xcb_disconnect(m_connection); }
  bool Ok() const { return xcb_connection_has_error(m_connection) == 0; }

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(m_connection,
                                        xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // Whether some client owns the selection, as a tray owns its screen's system tray selection.
  bool SelectionOwned(const char* name) {
    auto* reply = xcb_get_selection_owner_reply(m_connection,
                                                xcb_get_selection_owner(m_connection, Atom(name)), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
  }

  std::optional<uint32_t> Cardinal(xcb_window_t window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) >= 4) {
      value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
  }

  bool HasProperty(xcb_window_t window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 1), nullptr);
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
  }

  std::string Name(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, Atom("_NET_WM_NAME"), XCB_ATOM_ANY, 0, 256),
        nullptr);
    std::string name;
    if (reply)
      name.assign(static_cast<char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return name;
  }

  struct Window {
    xcb_window_t id;
    xcb_window_t parent;
    int x, y, width, height;  // x and y on the root
    bool mapped;
  };

  // Every window under the root, depth first.
  std::vector<Window> AllWindows() {
    std::vector<Window> windows;
    Walk(m_root, windows);
    return windows;
  }

  void Click(int x, int y, uint8_t button, int times = 1) {
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, x, y, 0);
    for (int i = 0; i < times; ++i) {
      xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
      xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(m_connection);
  }

  void Close(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
  }

 private:
  void Walk(xcb_window_t window, std::vector<Window>& windows) {
    auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      const xcb_window_t child = children[i];
      auto* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr);
      auto* where = xcb_translate_coordinates_reply(
          m_connection, xcb_translate_coordinates(m_connection, child, m_root, 0, 0), nullptr);
      auto* attributes = xcb_get_window_attributes_reply(
          m_connection, xcb_get_window_attributes(m_connection, child), nullptr);
      if (geometry && where && attributes) {
        windows.push_back({child, window, where->dst_x, where->dst_y, geometry->width, geometry->height,
                           attributes->map_state == XCB_MAP_STATE_VIEWABLE});
      }
      std::free(geometry);
      std::free(where);
      std::free(attributes);
      Walk(child, windows);
    }
    std::free(tree);
  }

  xcb_connection_t* m_connection;
  xcb_window_t m_root = 0;
};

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

TEST(TrayDesktopTest, TheIconIsEmbeddedItsDoubleClickNeedsTheKeyboardAndItsMenuEndsTheService) {
  std::string reason;
  const auto desktop = test::XDesktop::Start(&reason);
  if (!desktop) GTEST_SKIP() << reason;
  const std::string& display = desktop->Display();
  const std::filesystem::path trayer = test::ProgramInPath("trayer");
  if (trayer.empty()) GTEST_SKIP() << "trayer is not installed (package trayer)";
  test::Child tray(trayer,
                   {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64",
                    "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"},
                   test::Sandbox() / "trayer.log", {"DISPLAY=" + display});
  XSession x(display);
  ASSERT_TRUE(x.Ok());
  // The tray is ready once it holds the screen's tray selection.
  ASSERT_TRUE(WaitFor([&] { return !tray.Running() || x.SelectionOwned("_NET_SYSTEM_TRAY_S0"); }, 30s))
      << tray.Log();
  if (!tray.Running()) GTEST_SKIP() << "trayer could not be started (package trayer): " << tray.Log();

  // The service on the desktop, no keyboard and no driver host here, on the desktop's display rather
  // than the offscreen platform. Without a session bus, the library behind the look-up of a
  // StatusNotifierItem host keeps what it allocated for the failed connection; that is no leak of ours.
  const std::filesystem::path suppressions = test::Sandbox() / "lsan-dbus.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  test::Child service(
      test::BinDir() / "J6_Setting", {}, test::Sandbox() / "service.log",
      {"DISPLAY=" + display, "QT_QPA_PLATFORM=", "LSAN_OPTIONS=suppressions=" + suppressions.string()});

  const xcb_atom_t pidAtom = x.Atom("_NET_WM_PID");
  const xcb_atom_t xembedInfo = x.Atom("_XEMBED_INFO");
  const auto serviceWindows = [&] {
    std::vector<XSession::Window> found;
    for (const XSession::Window& w : x.AllWindows()) {
      if (x.Cardinal(w.id, pidAtom) == static_cast<uint32_t>(service.Pid())) found.push_back(w);
    }
    return found;
  };

  // The message box carries the program's name as its title; the icon's window carries it too, but is
  // far smaller.
  const auto IsMessageBox = [&](const XSession::Window& w) {
    return w.mapped && w.width > 100 && x.Name(w.id) == "J6_Setting";
  };

  // Embedded: the icon's window has left the root for a socket of the tray.
  std::optional<XSession::Window> icon;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const XSession::Window& w : serviceWindows()) {
          if (w.mapped && w.parent != 0 && x.HasProperty(w.id, xembedInfo) && w.width > 1) {
            for (const XSession::Window& a : x.AllWindows()) {
              if (a.id == w.parent && x.Cardinal(a.id, pidAtom) != static_cast<uint32_t>(service.Pid()))
                icon = w;
            }
          }
        }
        return icon.has_value();
      },
      30s))
      << "the tray icon was not embedded" << service.Log();

  // A double click without a keyboard: the message box, and no program started.
  x.Click(icon->x + icon->width / 2, icon->y + icon->height / 2, 1, 2);
  std::optional<XSession::Window> box;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const XSession::Window& w : serviceWindows()) {
          if (IsMessageBox(w)) box = w;
        }
        return box.has_value();
      },
      30s))
      << "no message box" << [&] {
           std::string all;
           for (const XSession::Window& w : serviceWindows()) {
             all += std::to_string(w.id) + " '" + x.Name(w.id) + "' " + std::to_string(w.x) + "," +
                    std::to_string(w.y) + " " + std::to_string(w.width) + "x" + std::to_string(w.height) +
                    (w.mapped ? " mapped" : "") + (x.HasProperty(w.id, xembedInfo) ? " xembed" : "") + "\n";
           }
           return all + "icon at " + std::to_string(icon->x) + "," + std::to_string(icon->y);
         }();
  EXPECT_TRUE(ChildrenOf(service.Pid()).empty());
  x.Close(box->id);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const XSession::Window& w : serviceWindows()) {
          if (IsMessageBox(w)) return false;
        }
        return true;
      },
      30s));

  // A right click: our menu of 75-pixel items.
  x.Click(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);
  std::optional<XSession::Window> menu;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const XSession::Window& w : serviceWindows()) {
          if (w.mapped && w.width == 75 && w.height > 44) menu = w;
        }
        return menu.has_value();
      },
      30s))
      << "no menu";

  // Its last item ends the service.
  x.Click(menu->x + menu->width / 2, menu->y + menu->height - 11, 1);
  const std::optional<int> status = service.WaitExit(30s);
  ASSERT_TRUE(status) << "the service did not end";
  EXPECT_EQ(*status, 0) << service.Log();
}

}  // namespace
}  // namespace j6
