#include "platform/process/program_launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/process/executable_dir.h"

extern char** environ;

namespace j6 {

namespace {

// posix_spawn attributes and file actions, released however the spawn ends.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&m_attributes);
    ::posix_spawn_file_actions_init(&m_actions);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&m_attributes);
    ::posix_spawn_file_actions_destroy(&m_actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t m_attributes{};
  posix_spawn_file_actions_t m_actions{};
};

}  // namespace

pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& arguments, SpawnOptions options) {
  SpawnSetup setup;
  // Signals the caller ignores or blocks would otherwise stay ignored or blocked in the child.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigemptyset(&all);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&all, sig);
  }
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setpgroup(&setup.m_attributes, 0);
  }
  ::posix_spawnattr_setsigmask(&setup.m_attributes, &none);
  ::posix_spawnattr_setsigdefault(&setup.m_attributes, &all);
  ::posix_spawnattr_setflags(&setup.m_attributes, flags);
  // Descriptors opened without close-on-exec (by a library, say) are not handed on.
  ::posix_spawn_file_actions_addclosefrom_np(&setup.m_actions, 3);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc =
      options.searchPath
          ? ::posix_spawnp(&pid, path.c_str(), &setup.m_actions, &setup.m_attributes, argv.data(), environ)
          : ::posix_spawn(&pid, path.c_str(), &setup.m_actions, &setup.m_attributes, argv.data(), environ);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

void ReapWhenDone(pid_t pid) {
  ReapWhenDone(pid, {});
}

void ReapWhenDone(pid_t pid, std::function<void(int exitStatus)> ended) {
  std::thread([pid, ended = std::move(ended)] {
    int status = 0;
    pid_t result = -1;
    while ((result = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (!ended) return;
    ended(result == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }).detach();
}

bool ProgramLauncher::StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) {
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
    return false;
  }
  const std::string dir = ExecutableDir();
  if (dir.empty()) return false;
  const pid_t pid = SpawnProcess(dir + fileName, arguments, {.searchPath = false, .ownProcessGroup = true});
  if (pid < 0) return false;
  ReapWhenDone(pid);
  return true;
}

bool ProgramLauncher::OpenDocument(const std::string& target, OpenerEnded ended) {
  if (target.empty() || target.front() == '-') return false;
  const pid_t pid = SpawnProcess("xdg-open", {target}, {.searchPath = true, .ownProcessGroup = true});
  if (pid < 0) return false;
  ReapWhenDone(pid, std::move(ended));
  return true;
}

}  // namespace j6
