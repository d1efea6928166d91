#include "tests/support/wayland_desktop.h"

#include <unistd.h>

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

std::unique_ptr<HeadlessSway> HeadlessSway::Start(std::string* reason) {
  const fs::path sway = ProgramInPath("sway");
  if (sway.empty()) {
    *reason = "sway is not installed (package sway)";
    return nullptr;
  }
  const fs::path runtime = CompositorFolder("sway-runtime");
  // The configuration lies outside the private folder, readable by the compositor's user.
  const fs::path config = Sandbox() / "sway.config";
  std::ofstream(config) << "output HEADLESS-1 resolution 1024x768\nxwayland disable\n";
  fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::group_read);
  auto [program, arguments] = AsCompositorUser(sway, {"-c", config.string()});
  auto desktop = std::unique_ptr<HeadlessSway>(new HeadlessSway());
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

}  // namespace j6::test
