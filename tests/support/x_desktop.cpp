#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <thread>

#include "tests/support/rig.h"

namespace j6::test {

namespace {

using namespace std::chrono_literals;

// Whether a window manager holds the root window of the display: it alone may redirect its children's
// configuration, so asking for that fails while one runs.
bool WindowManagerRuns(const std::string& display) {
  xcb_connection_t* xcb = xcb_connect(display.c_str(), nullptr);
  bool runs = false;
  if (xcb_connection_has_error(xcb) == 0) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* error = xcb_request_check(
        xcb, xcb_change_window_attributes_checked(xcb, screen->root, XCB_CW_EVENT_MASK, &redirect));
    runs = error != nullptr;
    free(error);
  }
  xcb_disconnect(xcb);
  return runs;
}

}  // namespace

std::filesystem::path ProgramInPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::unique_ptr<XDesktop> XDesktop::Start(std::string* reason, const std::string& screen) {
  const std::filesystem::path xvfb = ProgramInPath("Xvfb");
  const std::filesystem::path evilwm = ProgramInPath("evilwm");
  if (xvfb.empty() || evilwm.empty()) {
    *reason =
        xvfb.empty() ? "Xvfb is not installed (package xvfb)" : "evilwm is not installed (package evilwm)";
    return nullptr;
  }
  // Generous: a loaded machine running every test at once starts an X server slowly.
  const auto end = std::chrono::steady_clock::now() + 30s;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  auto desktop = std::unique_ptr<XDesktop>(new XDesktop());
  // -displayfd writes the display number to the server's descriptor 3 once it is ready.
  desktop->m_server = std::make_unique<Child>(
      xvfb, std::vector<std::string>{"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen},
      Sandbox() / "xvfb.log", std::vector<std::string>{}, pipeFds[1]);
  ::close(pipeFds[1]);
  std::string number;
  pollfd p{pipeFds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 30000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(pipeFds[0]);
  if (number.empty()) {
    *reason = "Xvfb could not be started (package xvfb)";
    return nullptr;
  }
  desktop->m_display = ":" + number;
  // "fixed" is built into every X server, so no font package is needed. A window manager that ends
  // at once (it can miss a server that has only just come up) is started again, within the limit.
  const auto startWindowManager = [&] {
    desktop->m_windowManager = std::make_unique<Child>(
        evilwm, std::vector<std::string>{"-display", desktop->m_display, "-fn", "fixed"},
        Sandbox() / "evilwm.log");
  };
  startWindowManager();
  for (int starts = 1; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (!desktop->m_windowManager->Running()) {
      if (++starts > 5) break;
      startWindowManager();
      continue;
    }
    if (WindowManagerRuns(desktop->m_display)) return desktop;
  }
  *reason = "evilwm could not be started (package evilwm)";
  return nullptr;
}

XDesktop::~XDesktop() {
  m_windowManager.reset();
  m_server.reset();
}

}  // namespace j6::test
