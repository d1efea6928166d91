#include "platform/foreground/sway_foreground_program.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/foreground/i3_ipc.h"
#include "platform/foreground/process_program_name.h"

namespace j6 {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kReplyLimit = 1000ms;

// Depth first, as the compositor nests outputs, workspaces and containers; floating windows are kept apart
// from tiled ones.
const json* FocusedNode(const json& node, int depth = 0) {
  if (!node.is_object() || depth > 64) return nullptr;
  if (node.value("focused", false)) return &node;
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto it = node.find(children);
    if (it == node.end() || !it->is_array()) continue;
    for (const json& child : *it) {
      if (const json* found = FocusedNode(child, depth + 1)) return found;
    }
  }
  return nullptr;
}

// A compositor restarted under the same session has a socket of a new name in the same folder.
std::vector<std::string> RestartedSockets(const std::string& path) {
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("sway-ipc.") || !name.ends_with(".sock") || entry.path() == path) continue;
    std::error_code timeError;
    found.emplace_back(entry.last_write_time(timeError), entry.path().string());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (auto& [time, candidate] : found) paths.push_back(std::move(candidate));
  return paths;
}

}  // namespace

std::optional<int> FocusedPidInTree(std::string_view treeJson) {
  const json tree = json::parse(treeJson, nullptr, false);
  const json* focused = FocusedNode(tree);
  if (focused == nullptr) return std::nullopt;
  const auto pid = focused->find("pid");
  if (pid == focused->end() || !pid->is_number_integer()) return std::nullopt;
  const auto value = pid->get<int64_t>();
  if (value <= 0 || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

SwayForegroundProgram::SwayForegroundProgram(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

std::string SwayForegroundProgram::Connect() {
  if (Connected()) return {};
  std::string path = m_socketPath;
  if (path.empty()) {
    for (const char* variable : {"SWAYSOCK", "I3SOCK"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        path = value;
        break;
      }
    }
  }
  if (path.empty()) return "neither $SWAYSOCK nor $I3SOCK is set";
  std::string problem = ConnectTo(path);
  if (problem.empty() || problem.find("cannot be reached") == std::string::npos) return problem;
  for (const std::string& restarted : RestartedSockets(path)) {
    if (ConnectTo(restarted).empty()) return {};
  }
  return problem;
}

std::string SwayForegroundProgram::ConnectTo(const std::string& path) {
  Disconnect();
  UniqueFd commands = ConnectUnixSocket(path, Deadline::After(kReplyLimit));
  if (!commands.Valid()) return path + " cannot be reached";
  const auto version = i3ipc::Request(commands.Get(), i3ipc::kGetVersion, {}, kReplyLimit);
  if (!version) return path + " does not answer";
  // i3 speaks the same protocol but names no processes; its X11 windows are followed through X11.
  if (json::parse(*version, nullptr, false).value("variant", std::string()) != "sway") {
    return path + " is not sway's (i3 names no processes)";
  }
  UniqueFd events = ConnectUnixSocket(path, Deadline::After(kReplyLimit));
  if (!events.Valid()) return path + " cannot be reached";
  const auto subscribed =
      i3ipc::Request(events.Get(), i3ipc::kSubscribe, R"(["window","workspace","shutdown"])", kReplyLimit);
  if (!subscribed || !json::parse(*subscribed, nullptr, false).value("success", false)) {
    return path + " refuses to report window events";
  }
  m_commands = std::move(commands);
  m_events = std::move(events);
  m_eventBytes.clear();
  m_changed = true;
  m_name = kUnknownProgram;
  return {};
}

void SwayForegroundProgram::Disconnect() {
  m_commands.Reset();
  m_events.Reset();
}

std::u16string SwayForegroundProgram::ForegroundProgramName() {
  if (!Connected()) return kUnknownProgram;
  if (!ReadPending(m_events.Get(), m_eventBytes)) {
    Disconnect();  // the compositor ended
    return kUnknownProgram;
  }
  bool broken = false;
  while (auto event = i3ipc::TakeMessage(m_eventBytes, &broken)) m_changed = true;
  if (broken) {
    Disconnect();
    return kUnknownProgram;
  }
  if (!m_changed) return m_name;
  const auto tree = i3ipc::Request(m_commands.Get(), i3ipc::kGetTree, {}, kReplyLimit);
  if (!tree) {
    Disconnect();
    return kUnknownProgram;
  }
  m_changed = false;
  const std::optional<int> pid = FocusedPidInTree(*tree);
  m_name = pid ? ProgramNameOfProcess(*pid) : std::u16string(kUnknownProgram);
  return m_name;
}

}  // namespace j6
