#include "platform/foreground/hyprland_foreground_program.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

#include "platform/foreground/process_program_name.h"
#include "platform/runtime/deadline.h"

namespace j6 {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The compositor serves its request socket synchronously: a slow reader holds up the whole desktop, so
// the reply is read at once and the connection closed.
constexpr auto kReplyLimit = 1000ms;
constexpr size_t kMaxReply = 1U << 20;

}  // namespace

std::optional<int> ActiveWindowPid(std::string_view replyJson) {
  const json reply = json::parse(replyJson, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  const auto pid = reply.find("pid");
  if (pid == reply.end() || !pid->is_number_integer()) return std::nullopt;
  const auto value = pid->get<int64_t>();
  if (value <= 0 || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

HyprlandForegroundProgram::HyprlandForegroundProgram(std::string socketFolder)
    : m_configuredFolder(std::move(socketFolder)) {}

std::string HyprlandForegroundProgram::Connect() {
  if (Connected()) return {};
  std::string folder = m_configuredFolder;
  if (folder.empty()) {
    const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (signature == nullptr || *signature == '\0') return "$HYPRLAND_INSTANCE_SIGNATURE is not set";
    if (std::string_view(signature).find('/') != std::string_view::npos) {
      return "$HYPRLAND_INSTANCE_SIGNATURE is not a plain name";
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    folder = std::string(runtime != nullptr && *runtime == '/' ? runtime : "/tmp") + "/hypr/" + signature;
    std::error_code ec;
    if (!std::filesystem::exists(folder + "/.socket2.sock", ec))
      folder = std::string("/tmp/hypr/") + signature;
  }
  UniqueFd events = ConnectUnixSocket(folder + "/.socket2.sock", Deadline::After(kReplyLimit));
  if (!events.Valid()) return "the event socket in " + folder + " cannot be reached";
  m_folder = folder;
  if (!Request("j/version")) {
    m_folder.clear();
    return "the request socket in " + folder + " does not answer";
  }
  m_events = std::move(events);
  m_eventBytes.clear();
  m_changed = true;
  m_name = kUnknownProgram;
  return {};
}

void HyprlandForegroundProgram::Disconnect() {
  m_events.Reset();
}

std::optional<std::string> HyprlandForegroundProgram::Request(std::string_view command) const {
  const Deadline deadline = Deadline::After(kReplyLimit);
  UniqueFd fd = ConnectUnixSocket(m_folder + "/.socket.sock", deadline);
  if (!fd.Valid()) return std::nullopt;
  if (WriteFull(fd.Get(), command.data(), command.size(), deadline) != IoResult::Done) return std::nullopt;
  std::string reply;
  char chunk[16384];
  for (;;) {
    pollfd p{fd.Get(), POLLIN, 0};
    if (ProcessClock().Poll(std::span(&p, 1), deadline) <= 0) return std::nullopt;
    const ssize_t got = ::recv(fd.Get(), chunk, sizeof chunk, 0);
    if (got == 0) return reply;  // the reply ends with the connection
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    reply.append(chunk, static_cast<size_t>(got));
    if (reply.size() > kMaxReply) return std::nullopt;
  }
}

std::u16string HyprlandForegroundProgram::ForegroundProgramName() {
  if (!Connected()) return kUnknownProgram;
  if (!ReadPending(m_events.Get(), m_eventBytes)) {
    Disconnect();  // the compositor ended
    return kUnknownProgram;
  }
  // Every event is a line "name>>data"; any of them may have moved the focus (a window opened, closed or
  // activated, a workspace or monitor changed), and asking once per tick is cheap.
  const size_t lastLine = m_eventBytes.rfind('\n');
  if (lastLine != std::string::npos) {
    m_eventBytes.erase(0, lastLine + 1);
    m_changed = true;
  }
  if (m_eventBytes.size() > kMaxReply) m_eventBytes.clear();
  if (!m_changed) return m_name;
  const auto reply = Request("j/activewindow");
  if (!reply) {
    Disconnect();
    return kUnknownProgram;
  }
  m_changed = false;
  const std::optional<int> pid = ActiveWindowPid(*reply);
  m_name = pid ? ProgramNameOfProcess(*pid) : std::u16string(kUnknownProgram);
  return m_name;
}

}  // namespace j6
