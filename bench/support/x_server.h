// An X desktop of the benchmark's own: Xvfb on a display number it picks itself (-displayfd, so two
// runs never collide) with evilwm, ended with the object. Empty display when either is not installed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench/service/bench_support.h"

namespace j6::bench {

// The program's path in PATH, or empty.
inline std::string FindProgram(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

class XDesktop {
 public:
  XDesktop() {
    const std::string xvfb = FindProgram("Xvfb");
    const std::string evilwm = FindProgram("evilwm");
    if (xvfb.empty() || evilwm.empty()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_server = ::fork();
    if (m_server == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
      ::execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    m_display = ":" + number;
    m_windowManager =
        std::make_unique<Program>(evilwm, std::vector<std::string>{"-display", m_display, "-fn", "fixed"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // evilwm takes the root window
  }
  ~XDesktop() {
    m_windowManager.reset();
    if (m_server > 0) {
      ::kill(m_server, SIGTERM);
      ::waitpid(m_server, nullptr, 0);
    }
  }
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  const std::string& Display() const { return m_display; }

 private:
  pid_t m_server = -1;
  std::unique_ptr<Program> m_windowManager;
  std::string m_display;
};

}  // namespace j6::bench
