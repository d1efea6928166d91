// A program of ours run by a test: started from $J6_BIN_DIR with its output in a log file, ended with
// SIGTERM (SIGKILL when it does not end), and killed by the kernel should the test process die first, so
// no test leaves a keyboard or a driver host running.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace j6::test {

inline std::filesystem::path BinDir() {
  const char* dir = std::getenv("J6_BIN_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

inline std::filesystem::path Sandbox() {
  const char* dir = std::getenv("J6_TEST_SANDBOX");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

class ChildProcess {
 public:
  ChildProcess(const std::string& program, std::vector<std::string> arguments, std::filesystem::path log)
      : m_log(std::move(log)) {
    const std::string path = (BinDir() / program).string();
    arguments.insert(arguments.begin(), path);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int logFd = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    if (logFd >= 0) ::close(logFd);
  }

  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return m_pid > 0; }

  // Ends the program; its exit status, or -1 when it had to be killed or did not start.
  int Stop(std::chrono::seconds grace = std::chrono::seconds(15)) {
    if (m_pid <= 0) return m_status;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return m_status = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
  }

  std::string Log() const {
    std::ifstream in(m_log);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path m_log;
  pid_t m_pid = -1;
  int m_status = -1;
};

}  // namespace j6::test
