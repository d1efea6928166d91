#include "tests/support/wayland_desktop.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/foreground/i3_ipc.h"
#include "platform/foreground/sway_foreground_program.h"
#include "platform/runtime/unix_socket.h"

namespace j6::test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr uid_t kNobody = 65534;

void CollectWindows(const nlohmann::json& node, int pid, std::vector<HeadlessSway::Window>& found) {
  if (!node.is_object()) return;
  if (node.value("pid", 0) == pid) {
    const auto& rect = node["rect"];
    found.push_back({node.value("id", int64_t{0}), node.value("name", std::string()), rect.value("x", 0),
                     rect.value("y", 0), rect.value("width", 0), rect.value("height", 0),
                     node.value("focused", false)});
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto it = node.find(children);
    if (it == node.end()) continue;
    for (const auto& child : *it) CollectWindows(child, pid, found);
  }
}

bool HasPid(const nlohmann::json& node, int pid) {
  if (!node.is_object()) return false;
  if (node.value("pid", 0) == pid) return true;
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto it = node.find(children);
    if (it == node.end()) continue;
    for (const auto& child : *it) {
      if (HasPid(child, pid)) return true;
    }
  }
  return false;
}

}  // namespace

DesktopUser CompositorUser() {
  if (::geteuid() != 0) return {::geteuid(), ::getegid()};
  const char* name = std::getenv("J6_TEST_DESKTOP_USER");
  const passwd* entry = ::getpwnam(name != nullptr ? name : "nobody");
  if (entry != nullptr && entry->pw_uid != 0) return {entry->pw_uid, entry->pw_gid};
  return {kNobody, kNobody};
}

std::pair<fs::path, std::vector<std::string>> AsCompositorUser(const fs::path& program,
                                                               std::vector<std::string> arguments) {
  const DesktopUser user = CompositorUser();
  if (user.uid == ::geteuid()) return {program, std::move(arguments)};
  std::vector<std::string> full = {"--reuid=" + std::to_string(user.uid),
                                   "--regid=" + std::to_string(user.gid), "--clear-groups", program.string()};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return {ProgramInPath("setpriv"), std::move(full)};
}

fs::path CompositorFolder(const std::string& name) {
  const fs::path folder = Sandbox() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  const DesktopUser user = CompositorUser();
  if (::chown(folder.c_str(), user.uid, user.gid) != 0) return {};
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  return folder;
}

std::unique_ptr<HeadlessSway> HeadlessSway::Start(std::string* reason, const std::string& extraConfig) {
  const fs::path sway = ProgramInPath("sway");
  if (sway.empty()) {
    *reason = "sway is not installed (package sway)";
    return nullptr;
  }
  const fs::path runtime = CompositorFolder("sway-runtime");
  // The configuration lies outside the private folder, readable by the compositor's user.
  const fs::path config = Sandbox() / "sway.config";
  std::ofstream(config) << "output HEADLESS-1 resolution 1024x768\nxwayland disable\ndefault_border none\n"
                           "default_floating_border none\n"
                        << extraConfig;
  fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::group_read);
  auto [program, arguments] = AsCompositorUser(sway, {"-c", config.string()});
  auto desktop = std::unique_ptr<HeadlessSway>(new HeadlessSway());
  desktop->m_runtime = runtime;
  desktop->m_sway = std::make_unique<Child>(
      program, arguments, Sandbox() / "sway.log",
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + runtime.string(),
                               "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                               "WAYLAND_DISPLAY=", "DISPLAY=", "SWAYSOCK=", "I3SOCK="});
  for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    if (!desktop->m_sway->Running()) break;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runtime, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("sway-ipc.")) desktop->m_ipcSocket = entry.path().string();
      if (name == "wayland-1") desktop->m_waylandDisplay = entry.path().string();
    }
    if (!desktop->m_ipcSocket.empty() && !desktop->m_waylandDisplay.empty() && desktop->Command("nop")) {
      return desktop;
    }
  }
  *reason = "sway did not come up: " + desktop->m_sway->Log();
  return nullptr;
}

HeadlessSway::~HeadlessSway() {
  if (m_sway) m_sway->Stop(5s);
}

bool HeadlessSway::Command(const std::string& command) {
  UniqueFd fd = ConnectUnixSocket(m_ipcSocket, Deadline::After(2s));
  if (!fd.Valid()) return false;
  const auto reply = i3ipc::Request(fd.Get(), i3ipc::kRunCommand, command, 5000ms);
  if (!reply) return false;
  const auto results = nlohmann::json::parse(*reply, nullptr, false);
  if (!results.is_array() || results.empty()) return false;
  for (const auto& result : results) {
    if (!result.value("success", false)) return false;
  }
  return true;
}

std::optional<int> HeadlessSway::FocusedPid() {
  UniqueFd fd = ConnectUnixSocket(m_ipcSocket, Deadline::After(2s));
  if (!fd.Valid()) return std::nullopt;
  const auto tree = i3ipc::Request(fd.Get(), i3ipc::kGetTree, {}, 5000ms);
  if (!tree) return std::nullopt;
  return FocusedPidInTree(*tree);
}

std::vector<HeadlessSway::Window> HeadlessSway::WindowsOf(pid_t pid) {
  std::vector<Window> windows;
  UniqueFd fd = ConnectUnixSocket(m_ipcSocket, Deadline::After(2s));
  if (!fd.Valid()) return windows;
  const auto tree = i3ipc::Request(fd.Get(), i3ipc::kGetTree, {}, 5000ms);
  if (tree) CollectWindows(nlohmann::json::parse(*tree, nullptr, false), pid, windows);
  return windows;
}

std::string HeadlessSway::Capture(int x, int y, int width, int height) {
  return Grim({"-g", std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                         std::to_string(height)});
}

std::string HeadlessSway::Capture() {
  return Grim({});
}

std::string HeadlessSway::Grim(std::vector<std::string> arguments) {
  const fs::path grim = ProgramInPath("grim");
  if (grim.empty()) return {};
  const fs::path file = Sandbox() / "capture.png";
  std::error_code ec;
  fs::remove(file, ec);
  arguments.push_back(file.string());
  Child shot(grim, std::move(arguments), Sandbox() / "grim.log", {"WAYLAND_DISPLAY=" + m_waylandDisplay});
  if (shot.WaitExit(10s) != 0) return {};
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> HeadlessSway::Swaymsg(std::vector<std::string> arguments) {
  const fs::path swaymsg = ProgramInPath("swaymsg");
  if (swaymsg.empty()) return std::nullopt;
  arguments.insert(arguments.begin(), {"-s", m_ipcSocket});
  auto [program, full] = AsCompositorUser(swaymsg, std::move(arguments));
  Child run(program, std::move(full), Sandbox() / "swaymsg.log", {"XDG_RUNTIME_DIR=" + m_runtime.string()});
  if (run.WaitExit(20s) != 0) return std::nullopt;
  return run.Log();
}

bool HeadlessSway::AwaitWindowOf(pid_t pid, std::chrono::milliseconds limit) {
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    UniqueFd fd = ConnectUnixSocket(m_ipcSocket, Deadline::After(2s));
    if (!fd.Valid()) continue;
    const auto tree = i3ipc::Request(fd.Get(), i3ipc::kGetTree, {}, 5000ms);
    if (tree && HasPid(nlohmann::json::parse(*tree, nullptr, false), pid)) return true;
  }
  return false;
}

std::unique_ptr<HeadlessKWin> HeadlessKWin::Start(std::string* reason) {
  const fs::path kwin = ProgramInPath("kwin_wayland");
  if (kwin.empty()) {
    *reason = "kwin_wayland is not installed (package kwin-wayland)";
    return nullptr;
  }
  auto desktop = std::unique_ptr<HeadlessKWin>(new HeadlessKWin());
  desktop->m_bus = PrivateBus::Start(reason);
  if (!desktop->m_bus) return nullptr;
  const fs::path copy = Sandbox() / "kwin_wayland";
  fs::copy_file(kwin, copy, fs::copy_options::overwrite_existing);
  const fs::path runtime = Sandbox() / "kwin-runtime";
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  desktop->m_waylandDisplay = (runtime / "j6-kwin").string();
  desktop->m_kwin = std::make_unique<Child>(
      copy,
      std::vector<std::string>{"--virtual", "--socket", "j6-kwin", "--width", "1024", "--height", "768"},
      Sandbox() / "kwin.log",
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.string(), "KWIN_COMPOSE=Q",
                               "DBUS_SESSION_BUS_ADDRESS=" + desktop->m_bus->Address(),
                               "WAYLAND_DISPLAY=", "DISPLAY=", "QT_QPA_PLATFORM="});
  for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    if (!desktop->m_kwin->Running()) break;
    std::error_code ec;
    if (!fs::exists(desktop->m_waylandDisplay, ec)) continue;
    // Scripting is on the bus once KWin has taken its name.
    UniqueFd probe = ConnectUnixSocket(desktop->m_waylandDisplay, Deadline::After(1s));
    if (probe.Valid()) return desktop;
  }
  *reason = "kwin_wayland did not come up: " + desktop->m_kwin->Log();
  return nullptr;
}

HeadlessKWin::~HeadlessKWin() {
  if (m_kwin) m_kwin->Stop(5s);
}

std::unique_ptr<HeadlessGnomeShell> HeadlessGnomeShell::Start(std::string* reason) {
  const fs::path shell = ProgramInPath("gnome-shell");
  if (shell.empty()) {
    *reason = "gnome-shell is not installed (package gnome-shell)";
    return nullptr;
  }
  auto desktop = std::unique_ptr<HeadlessGnomeShell>(new HeadlessGnomeShell());
  desktop->m_system = PrivateBus::Start(reason, PrivateBus::Kind::kSystem);
  if (!desktop->m_system) return nullptr;
  desktop->m_session = PrivateBus::Start(reason);
  if (!desktop->m_session) return nullptr;
  const fs::path home = Sandbox() / "gnome-home";
  fs::remove_all(home);
  const fs::path runtime = home / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  // The extension as the system installs it, in the user's data folder instead.
  const char* source = std::getenv("J6_SOURCE_DIR");
  const fs::path extensions = home / "data" / "gnome-shell" / "extensions";
  fs::create_directories(extensions);
  fs::copy(fs::path(source != nullptr ? source : ".") / "packaging" / "gnome-shell", extensions,
           fs::copy_options::recursive);
  desktop->m_waylandDisplay = (runtime / "j6-gnome").string();
  desktop->m_shell = std::make_unique<Child>(
      shell,
      std::vector<std::string>{"--headless", "--wayland", "--no-x11", "--virtual-monitor", "1024x768",
                               "--wayland-display", "j6-gnome"},
      Sandbox() / "gnome-shell.log",
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + home.string(),
                               "XDG_DATA_HOME=" + (home / "data").string(),
                               "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string(),
                               "DBUS_SESSION_BUS_ADDRESS=" + desktop->m_session->Address(),
                               "DBUS_SYSTEM_BUS_ADDRESS=" + desktop->m_system->Address(),
                               "WAYLAND_DISPLAY=", "DISPLAY=", "QT_QPA_PLATFORM=", "GSETTINGS_BACKEND="});
  for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (!desktop->m_shell->Running()) break;
    std::error_code ec;
    if (fs::exists(desktop->m_waylandDisplay, ec)) return desktop;
  }
  *reason = "gnome-shell did not come up: " + desktop->m_shell->Log();
  return nullptr;
}

HeadlessGnomeShell::~HeadlessGnomeShell() {
  // Its exit status is of no interest: it may crash when ended in the overview.
  if (m_shell) m_shell->Stop(5s);
}

}  // namespace j6::test
