// A real compositor for a test, headless: sway (and others as they are added) started as an ordinary user,
// since compositors refuse root, with a runtime directory of its own. The test's own clients, run as the
// test's user, reach it through the absolute path of its Wayland socket.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/private_bus.h"
#include "tests/support/rig.h"

namespace j6::test {

// The user a compositor runs as: when the test runs as root, the ordinary user J6_TEST_DESKTOP_USER names
// or else nobody; otherwise the test's own user.
struct DesktopUser {
  uid_t uid;
  gid_t gid;
};
DesktopUser CompositorUser();
// The program with the arguments that start it as that user (setpriv in front when it differs).
std::pair<std::filesystem::path, std::vector<std::string>> AsCompositorUser(
    const std::filesystem::path& program, std::vector<std::string> arguments);
// A fresh folder of the sandbox that the compositor's user owns, private to it (mode 0700).
std::filesystem::path CompositorFolder(const std::string& name);

class HeadlessSway {
 public:
  // Nothing, with the reason, when sway is not installed or does not come up. extraConfig: lines the test
  // adds to the configuration (for_window rules).
  static std::unique_ptr<HeadlessSway> Start(std::string* reason, const std::string& extraConfig = {});
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  const std::string& IpcSocket() const { return m_ipcSocket; }
  const std::string& WaylandDisplay() const { return m_waylandDisplay; }  // an absolute path
  // The compositor's XDG_RUNTIME_DIR, private to CompositorUser(): for programs that run as that user.
  const std::filesystem::path& RuntimeDir() const { return m_runtime; }
  // A command as swaymsg sends it ("[pid=42] focus"); whether sway reports success.
  bool Command(const std::string& command);
  // The pid of the focused window, as the tree gives it.
  std::optional<int> FocusedPid();
  // The windows of a process with their place in the layout (no borders: the test's configuration draws
  // none), in the tree's order.
  struct Window {
    int64_t id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool focused = false;
  };
  std::vector<Window> WindowsOf(pid_t pid);
  // The screen's pixels in the rectangle as grim takes them (PNG), empty when they cannot be taken: what a
  // user sees there, to compare with a later look.
  std::string Capture(int x, int y, int width, int height);
  // The whole output, likewise.
  std::string Capture();
  // What swaymsg prints for the arguments ("-t", "get_tree"), run as the compositor's user; nothing when it
  // fails.
  std::optional<std::string> Swaymsg(std::vector<std::string> arguments);
  // Whether a window of the process is in the tree within the limit.
  bool AwaitWindowOf(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20));
  Child& Process() { return *m_sway; }

 private:
  HeadlessSway() = default;
  std::string Grim(std::vector<std::string> arguments);
  std::unique_ptr<Child> m_sway;
  std::filesystem::path m_runtime;
  std::string m_ipcSocket;
  std::string m_waylandDisplay;
};

// KWin on a virtual output with software painting, on a private session bus. The packaged binary carries
// a file capability that a restricted machine cannot grant, so a plain copy of it runs, which has none.
class HeadlessKWin {
 public:
  static std::unique_ptr<HeadlessKWin> Start(std::string* reason);
  ~HeadlessKWin();
  HeadlessKWin(const HeadlessKWin&) = delete;
  HeadlessKWin& operator=(const HeadlessKWin&) = delete;

  const std::string& BusAddress() const { return m_bus->Address(); }
  const std::string& WaylandDisplay() const { return m_waylandDisplay; }  // an absolute path
  Child& Process() { return *m_kwin; }

 private:
  HeadlessKWin() = default;
  std::unique_ptr<PrivateBus> m_bus;
  std::unique_ptr<Child> m_kwin;
  std::string m_waylandDisplay;
};

// GNOME Shell, headless on a virtual monitor, with private session and system buses and this system's
// extension installed in its data folder and enabled, the overview left so that windows take the focus.
class HeadlessGnomeShell {
 public:
  static std::unique_ptr<HeadlessGnomeShell> Start(std::string* reason);
  ~HeadlessGnomeShell();
  HeadlessGnomeShell(const HeadlessGnomeShell&) = delete;
  HeadlessGnomeShell& operator=(const HeadlessGnomeShell&) = delete;

  const std::string& BusAddress() const { return m_session->Address(); }
  const std::string& WaylandDisplay() const { return m_waylandDisplay; }
  Child& Process() { return *m_shell; }

 private:
  HeadlessGnomeShell() = default;
  std::unique_ptr<PrivateBus> m_system;
  std::unique_ptr<PrivateBus> m_session;
  std::unique_ptr<Child> m_shell;
  std::string m_waylandDisplay;
};

}  // namespace j6::test
