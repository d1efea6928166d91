// Programs of the system run by the j6ctl tests: j6ctl itself with its output and exit code, and the
// keyboard, the driver host and the service, each ended (SIGTERM, then SIGKILL) with the test and killed
// by the kernel should the test die first.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace j6::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path Sandbox() {
  return fs::path(std::getenv("J6_TEST_SANDBOX"));
}

inline fs::path BuildBin() {
  return fs::path(std::getenv("J6_BIN_DIR"));
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts program with its output in log; pid, or -1.
inline pid_t Spawn(const fs::path& program, std::vector<std::string> arguments, const fs::path& log,
                   const fs::path& input = "/dev/null") {
  arguments.insert(arguments.begin(), program.string());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int inFd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(inFd, 0);
    ::dup2(logFd, 1);
    ::dup2(logFd, 2);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(inFd);
  ::close(logFd);
  return pid;
}

// A program that runs while the test needs it.
class Program {
 public:
  Program(const fs::path& program, std::vector<std::string> arguments, fs::path log)
      : m_log(std::move(log)), m_pid(Spawn(program, std::move(arguments), m_log)) {}
  ~Program() { Stop(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  int Stop() {
    if (m_pid <= 0) return m_status;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
  }
  std::string Log() const { return ReadText(m_log); }

 private:
  fs::path m_log;
  pid_t m_pid = -1;
  int m_status = -1;
};

struct CtlResult {
  int code = -1;
  std::string out;  // standard output and error, in the order written
};

// Runs a program to its end (killed after a minute) and gives its exit code and output.
inline CtlResult RunToEnd(const fs::path& program, const std::vector<std::string>& arguments,
                          const fs::path& input = "/dev/null") {
  static int run = 0;
  const fs::path log = Sandbox() / ("run-" + std::to_string(++run) + ".log");
  const pid_t pid = Spawn(program, arguments, log, input);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " did not end";
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  CtlResult result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadText(log);
  fs::remove(log);
  return result;
}

// Runs until done() or the time is up; whether done() came true.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

inline void PutText(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace j6::testing
