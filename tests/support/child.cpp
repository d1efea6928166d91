#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/rig.h"

extern char** environ;

namespace j6::test {

namespace {

using namespace std::chrono_literals;

// The test's environment with the given changes: "NAME=value" sets, "NAME=" unsets.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  auto changed = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    for (const std::string& change : changes) {
      if (change.substr(0, change.find('=')) == name) return true;
    }
    return false;
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!changed(*entry)) result.emplace_back(*entry);
  }
  for (const std::string& change : changes) {
    if (change.find('=') + 1 < change.size()) result.push_back(change);
  }
  return result;
}

}  // namespace

std::filesystem::path BinDir() {
  const char* dir = std::getenv("J6_BIN_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

std::filesystem::path Sandbox() {
  const char* dir = std::getenv("J6_TEST_SANDBOX");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

void PrepareHeadlessSession() {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    std::error_code ec;
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
}

Child::Child(const std::filesystem::path& program, std::vector<std::string> arguments,
             const std::filesystem::path& log, std::vector<std::string> environment, int descriptor3,
             ChildExtras extras)
    : m_log(log) {
  arguments.insert(arguments.begin(), program.string());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = EnvironmentWith(environment);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const int logFd = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int nullFd = extras.spareDescriptors > 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  const pid_t parent = ::getpid();
  m_pid = ::fork();
  if (m_pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (logFd >= 0) {
      ::dup2(logFd, 1);
      ::dup2(logFd, 2);
    }
    // The copy dup2 makes stays open across exec; a descriptor that is 3 already has its flag cleared.
    if (descriptor3 == 3) ::fcntl(3, F_SETFD, 0);
    if (descriptor3 >= 0 && descriptor3 != 3) ::dup2(descriptor3, 3);
    for (int i = 0; i < extras.spareDescriptors && nullFd >= 0; ++i) {
      [[maybe_unused]] const int spare = ::dup(nullFd);
    }
    if (extras.withoutFileAccessOverride) {
      // Out of the bounding set, the capabilities are gone after exec even for root.
      ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
      ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (logFd >= 0) ::close(logFd);
  if (nullFd >= 0) ::close(nullFd);
}

Child::~Child() {
  Stop();
}

bool Child::Running() {
  return m_pid > 0 && !WaitExit(0ms);
}

std::optional<int> Child::WaitExit(std::chrono::milliseconds limit) {
  if (m_pid <= 0 || m_status) return m_status;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return m_status;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

std::optional<int> Child::Stop(std::chrono::milliseconds grace) {
  if (m_pid <= 0 || m_status) return m_status;
  ::kill(m_pid, SIGCONT);  // a stopped program could not end
  ::kill(m_pid, SIGTERM);
  if (auto status = WaitExit(grace)) return status;
  Kill();
  return m_status;
}

void Child::Kill() {
  if (m_pid <= 0 || m_status) return;
  ::kill(m_pid, SIGKILL);
  WaitExit(std::chrono::minutes(1));
}

bool Child::Signal(int signal) {
  return Running() && ::kill(m_pid, signal) == 0;
}

std::string Child::Log() const {
  std::ifstream in(m_log);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace j6::test
