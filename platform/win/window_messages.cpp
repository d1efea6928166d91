#include "platform/win/window_messages.h"

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/deadline.h"
#include "platform/runtime/frame_reader.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_socket.h"
#include "platform/win/window_router.h"
#include "platform/win/wire.h"

namespace j6 {

namespace {

// Another process's server answers posts and finds from a thread of its own, at once, so an answer that
// takes longer than this means the process is stopped or stuck; a send waits as long as its handler runs.
constexpr std::chrono::milliseconds kAnswerLimit{500};
// A process that let a call time out is not called again for this long: each call would cost the caller
// the whole limit again (an apply posts a message for every key it resets).
constexpr std::chrono::seconds kUnansweringPause{5};

bool IsOwnProcess(WindowHandle window) {
  return WindowProcessId(window) == ::getpid();
}

// The process id a socket file is named after, or 0 for any other name.
pid_t PidOfSocketName(const char* name) {
  const size_t length = std::char_traits<char>::length(name);
  if (length == 0 || length > 10 || name[0] == '0') return 0;
  int64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    value = value * 10 + (name[i] - '0');
  }
  return value <= INT_MAX ? static_cast<pid_t>(value) : 0;
}

// A socket nobody listens on is removed only when it is ours and the process it is named after is gone,
// so a live process (or a new one that got the same id) keeps its socket.
void RemoveIfStale(const std::string& path, pid_t pid) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return;
  if (::kill(pid, 0) == 0 || errno != ESRCH) return;
  ::unlink(path.c_str());
}

// Connects without waiting: a process that is stopped (or hangs) and has let its queue of connections
// fill up answers "try again" instead of holding the caller. The socket stays non-blocking; every read
// and write on it waits through poll.
UniqueFd ConnectNow(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return UniqueFd();
  }
  path.copy(address.sun_path, path.size());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid()) return UniqueFd();
  int rc = 0;
  do {
    rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;  // the caller tells a dead listener by it; closing must not change it
    fd.Reset();
    errno = error;
    return UniqueFd();
  }
  return fd;
}

std::optional<std::filesystem::path> SocketFolder() {
  return EnsureRuntimeSubdir(win::wire::kSocketFolder);
}

// The processes that let a call time out lately, with the time until which they are skipped.
class UnansweringProcesses {
 public:
  bool Skipped(pid_t pid) {
    const std::lock_guard lock(m_mutex);
    auto it = m_until.find(pid);
    if (it == m_until.end()) return false;
    if (!it->second.Passed()) return true;
    m_until.erase(it);
    return false;
  }

  void TimedOut(pid_t pid) {
    const std::lock_guard lock(m_mutex);
    m_until.insert_or_assign(pid, Deadline::After(kUnansweringPause));
  }

 private:
  std::mutex m_mutex;
  std::map<pid_t, Deadline> m_until;
};

UnansweringProcesses& Unanswering() {
  static auto* processes = new UnansweringProcesses();
  return *processes;
}

// One request to the process pid over its socket. A send waits for its reply while this thread's own
// windows keep receiving what others send them.
std::optional<win::wire::Reply> CallProcess(pid_t pid, const win::wire::Request& request) {
  if (pid <= 0 || Unanswering().Skipped(pid)) return std::nullopt;
  const auto folder = SocketFolder();
  if (!folder) return std::nullopt;
  const std::string path = (*folder / std::to_string(pid)).string();
  UniqueFd fd = ConnectNow(path);
  if (!fd.Valid()) {
    if (errno == ECONNREFUSED) RemoveIfStale(path, pid);
    return std::nullopt;
  }
  if (!PeerIsSameUser(fd.Get())) return std::nullopt;
  const std::vector<uint8_t> bytes = win::wire::EncodeRequest(request);
  if (bytes.empty()) return std::nullopt;
  // A send is answered once its handler has returned, however long that takes; everything else at once.
  const bool send = request.kind == win::wire::Kind::kSend;
  Deadline deadline = Deadline::After(kAnswerLimit);
  IoResult io = WriteFull(fd.Get(), bytes.data(), bytes.size(), deadline);
  if (io == IoResult::Done && send) {
    if (!win::WindowRouter::Instance().WaitServing(fd.Get())) return std::nullopt;
    deadline = Deadline::After(kAnswerLimit);
  }
  FrameReader reader(win::wire::kReplySize);
  std::span<const uint8_t> frame;
  win::wire::Reply reply;
  const FrameMeasure measure = [&](std::span<const uint8_t> received, size_t& size) {
    return win::wire::DecodeReply(received, reply, size);
  };
  if (io == IoResult::Done) io = ReadFrame(fd.Get(), reader, measure, deadline, &frame);
  if (io == IoResult::TimedOut) Unanswering().TimedOut(pid);
  if (io != IoResult::Done) return std::nullopt;
  return reply;
}

std::vector<pid_t> OtherProcesses() {
  std::vector<pid_t> pids;
  const auto folder = SocketFolder();
  if (!folder) return pids;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder->c_str()), &::closedir);
  if (dir == nullptr) return pids;
  while (const dirent* entry = ::readdir(dir.get())) {
    const pid_t pid = PidOfSocketName(entry->d_name);
    if (pid != 0 && pid != ::getpid()) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

namespace win {

void RemoveStaleSockets() {
  const auto folder = SocketFolder();
  if (!folder) return;
  for (const pid_t pid : OtherProcesses()) RemoveIfStale((*folder / std::to_string(pid)).string(), pid);
}

}  // namespace win

WindowHandle FindWindow(std::u16string_view title) {
  if (title.size() > win::wire::kMaxTitleUnits) return 0;  // no window has such a title
  if (const WindowHandle own = win::WindowRouter::Instance().FindLocal(title)) return own;
  win::wire::Request request;
  request.kind = win::wire::Kind::kFind;
  request.title = std::u16string(title);
  for (const pid_t pid : OtherProcesses()) {
    const auto reply = CallProcess(pid, request);
    if (!reply || reply->status != win::wire::Status::kDone) continue;
    const auto window = static_cast<WindowHandle>(reply->result);
    // A process answers only for its own windows.
    if (window != 0 && WindowProcessId(window) == pid) return window;
  }
  return 0;
}

bool PostMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (IsOwnProcess(window)) return win::WindowRouter::Instance().PostLocal(window, msg, wParam, lParam);
  const auto reply =
      CallProcess(WindowProcessId(window), {win::wire::Kind::kPost, window, msg, wParam, lParam, {}});
  return reply && reply->status == win::wire::Status::kDone;
}

std::optional<int64_t> TrySendMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (IsOwnProcess(window)) return win::WindowRouter::Instance().SendLocal(window, msg, wParam, lParam);
  const auto reply =
      CallProcess(WindowProcessId(window), {win::wire::Kind::kSend, window, msg, wParam, lParam, {}});
  if (!reply || reply->status != win::wire::Status::kDone) return std::nullopt;
  return reply->result;
}

}  // namespace j6
