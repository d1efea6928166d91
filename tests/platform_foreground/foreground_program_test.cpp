#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foreground/foreground_program.h"
#include "platform/foreground/process_program_name.h"
#include "platform/foreground/x11_foreground_program.h"
#include "platform/process/program_launcher.h"
#include "tests/support/await.h"
#include "tests/support/doubles/scripted_foreground_program.h"
#include "tests/support/rig.h"
#include "tests/support/scratch_dir.h"
#include "text/utf16.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::u16string kThisProgram = u"platform_foreground_test";

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
}

TEST(ScriptedForegroundProgram, AnswersInOrderThenKeepsTheLast) {
  ScriptedForegroundProgram empty;
  EXPECT_EQ(empty.ForegroundProgramName(), u"UNKNOW");

  ScriptedForegroundProgram fake({u"notepad.exe", u"Game.EXE"});
  EXPECT_EQ(fake.ForegroundProgramName(), u"notepad.exe");
  EXPECT_EQ(fake.ForegroundProgramName(), u"Game.EXE");
  EXPECT_EQ(fake.ForegroundProgramName(), u"Game.EXE");
  EXPECT_EQ(fake.calls, 3);
  fake.SetScript({u"a"});
  EXPECT_EQ(fake.ForegroundProgramName(), u"a");
}

TEST(ProgramNameOfProcess, ReadsOnlyLiveProcessesOfThisUser) {
  EXPECT_EQ(ProgramNameOfProcess(::getpid()), kThisProgram);
  EXPECT_EQ(ProgramNameOfProcess(0), u"UNKNOW");
  EXPECT_EQ(ProgramNameOfProcess(-1), u"UNKNOW");

  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  EXPECT_EQ(ProgramNameOfProcess(gone), u"UNKNOW");
}

TEST(ProgramNameOfProcess, ProcessOfAnotherUserIsUnknownEvenToRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    if (::write(ready[1], "r", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  // Root could read its executable; the service must not.
  EXPECT_EQ(ProgramNameOfProcess(other), u"UNKNOW");
  Stop(other);
}

TEST(ProgramNameOfProcess, ProgramReplacedOnDiskKeepsItsName) {
  const std::string copy = testing::ScratchDir("fg") + "/my tool";
  fs::copy_file("/bin/sleep", copy);
  pid_t child = SpawnProcess(copy, {"30"});
  ASSERT_GT(child, 0);
  EXPECT_EQ(ProgramNameOfProcess(child), u"my tool");
  fs::remove(copy);
  EXPECT_EQ(ProgramNameOfProcess(child), u"my tool");
  Stop(child);
}

TEST(X11ForegroundProgram, NoDisplayGivesUnknown) {
  X11ForegroundProgram foreground(":999");
  EXPECT_EQ(foreground.ForegroundProgramName(), u"UNKNOW");
  EXPECT_EQ(foreground.ForegroundProgramName(), u"UNKNOW");
}

// A private X server for one test, optionally with evilwm managing it.
class XServer {
 public:
  // Empty when Xvfb cannot be started here.
  static std::unique_ptr<XServer> Start() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipeFds[1], 3);  // -displayfd writes the display number there once it is ready
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    auto server = std::unique_ptr<XServer>(new XServer(pid));
    std::string number;
    pollfd p{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    if (number.empty()) return nullptr;
    server->m_display = ":" + number;
    return server;
  }

  ~XServer() {
    Stop(m_windowManager);
    Stop(m_pid);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return m_display; }

  bool StartWindowManager() {
    // evilwm draws only borders; "fixed" is built into every X server, so no font package is needed.
    m_windowManager = SpawnProcess("evilwm", {"-display", m_display, "-fn", "fixed"}, {.searchPath = true});
    return m_windowManager > 0;
  }

  void Kill() { Stop(m_pid); }

 private:
  explicit XServer(pid_t pid) : m_pid(pid) {}
  pid_t m_pid = 0;
  pid_t m_windowManager = 0;
  std::string m_display;
};

// An X client of the test: makes windows with the properties a program would set.
class XClient {
 public:
  explicit XClient(const std::string& display) {
    m_xcb = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(m_xcb) != 0) return;
    m_ready = xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(m_xcb, &m_ewmh), nullptr) != 0;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_xcb)).data->root;
  }
  ~XClient() {
    if (m_ready) xcb_ewmh_connection_wipe(&m_ewmh);
    xcb_disconnect(m_xcb);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Ready() const { return m_ready; }

  xcb_window_t Window(std::optional<uint32_t> pid, std::optional<std::string> machine) {
    const xcb_window_t window = xcb_generate_id(m_xcb);
    xcb_create_window(m_xcb, XCB_COPY_FROM_PARENT, window, m_root, 10, 10, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (pid) xcb_ewmh_set_wm_pid(&m_ewmh, window, *pid);
    if (machine) {
      xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING,
                          8, static_cast<uint32_t>(machine->size()), machine->data());
    }
    xcb_map_window(m_xcb, window);
    xcb_aux_sync();
    return window;
  }

  // What a window manager does when a window becomes active.
  void SetActive(xcb_window_t window) {
    xcb_ewmh_set_active_window(&m_ewmh, 0, window);
    xcb_aux_sync();
  }

  // The first window (at any depth: a window manager puts them in frames) whose WM_CLASS names the class.
  xcb_window_t FindByClass(const std::string& wmClass, xcb_window_t parent = XCB_NONE) {
    if (parent == XCB_NONE) parent = m_root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_xcb, xcb_query_tree(m_xcb, parent), nullptr);
    if (tree == nullptr) return XCB_NONE;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
      xcb_get_property_reply_t* property = xcb_get_property_reply(
          m_xcb, xcb_get_property(m_xcb, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
      if (property != nullptr) {
        const std::string value(static_cast<const char*>(xcb_get_property_value(property)),
                                static_cast<size_t>(xcb_get_property_value_length(property)));
        if (value.find(wmClass) != std::string::npos) found = children[i];
        std::free(property);
      }
      if (found == XCB_NONE) found = FindByClass(wmClass, children[i]);
    }
    std::free(tree);
    return found;
  }

  bool HasWmPid(xcb_window_t window) {
    uint32_t pid = 0;
    return xcb_ewmh_get_wm_pid_reply(&m_ewmh, xcb_ewmh_get_wm_pid(&m_ewmh, window), &pid, nullptr) != 0;
  }

  // What a pager or a program does to ask the window manager for the switch.
  void RequestActive(xcb_window_t window) {
    xcb_ewmh_request_change_active_window(&m_ewmh, 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    xcb_aux_sync();
  }

 private:
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr)); }

  xcb_connection_t* m_xcb = nullptr;
  xcb_ewmh_connection_t m_ewmh{};
  xcb_window_t m_root = XCB_NONE;
  bool m_ready = false;
};

std::string HostName() {
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

TEST(X11ForegroundProgram, ReadsTheActiveWindowsLocalProcess) {
  auto server = XServer::Start();
  if (!server) GTEST_SKIP() << "Xvfb could not be started (package xvfb)";
  XClient client(server->Display());
  ASSERT_TRUE(client.Ready());
  X11ForegroundProgram foreground(server->Display());

  EXPECT_EQ(foreground.ForegroundProgramName(), u"UNKNOW");  // no active window yet

  const pid_t self = ::getpid();
  struct Case {
    const char* what;
    std::optional<uint32_t> pid;
    std::optional<std::string> machine;
    std::u16string expected;
  };
  const Case cases[] = {
      {"own process", static_cast<uint32_t>(self), std::nullopt, kThisProgram},
      {"own process on this host", static_cast<uint32_t>(self), HostName(), kThisProgram},
      // The server knows the process of each local client: a window without _NET_WM_PID is still its.
      {"no process id", std::nullopt, HostName(), kThisProgram},
      {"no process id, on another machine", std::nullopt, "elsewhere.example", u"UNKNOW"},
      {"a process on another machine", static_cast<uint32_t>(self), "elsewhere.example", u"UNKNOW"},
      {"a process id that does not exist", 0x3FFFFFFFu, std::nullopt, u"UNKNOW"},
  };
  for (const Case& c : cases) {
    client.SetActive(client.Window(c.pid, c.machine));
    EXPECT_EQ(foreground.ForegroundProgramName(), c.expected) << c.what;
  }

  // The server going away is survived.
  server->Kill();
  EXPECT_EQ(foreground.ForegroundProgramName(), u"UNKNOW");
}

TEST(X11ForegroundProgram, FollowsTheWindowManagersActiveWindow) {
  auto server = XServer::Start();
  if (!server) GTEST_SKIP() << "Xvfb could not be started (package xvfb)";
  if (!server->StartWindowManager()) GTEST_SKIP() << "evilwm could not be started (package evilwm)";
  XClient client(server->Display());
  ASSERT_TRUE(client.Ready());
  X11ForegroundProgram foreground(server->Display());

  // A window of another program of ours, then one of this test, each brought to the front.
  pid_t sleeper = SpawnProcess("/bin/sleep", {"30"});
  ASSERT_GT(sleeper, 0);
  const xcb_window_t other = client.Window(static_cast<uint32_t>(sleeper), HostName());
  const xcb_window_t own = client.Window(static_cast<uint32_t>(::getpid()), HostName());
  auto comesToFront = [&](xcb_window_t window, const std::u16string& name) {
    return test::PollUntil(
        [&] {
          client.RequestActive(window);  // repeated: the manager may not have taken the window on yet
          return foreground.ForegroundProgramName() == name;
        },
        30s, 50ms);
  };
  EXPECT_TRUE(comesToFront(other, u"sleep"));
  EXPECT_TRUE(comesToFront(own, kThisProgram));
  Stop(sleeper);
}

// An Xt program sets no _NET_WM_PID; the X server still knows which process made its window.
TEST(X11ForegroundProgram, FollowsAProgramWhoseWindowsNameNoProcess) {
  if (test::ProgramInPath("xlogo").empty()) GTEST_SKIP() << "xlogo is not installed (package x11-apps)";
  auto server = XServer::Start();
  if (!server) GTEST_SKIP() << "Xvfb could not be started (package xvfb)";
  if (!server->StartWindowManager()) GTEST_SKIP() << "evilwm could not be started (package evilwm)";
  XClient client(server->Display());
  ASSERT_TRUE(client.Ready());
  X11ForegroundProgram foreground(server->Display());
  EXPECT_EQ(foreground.Connect(), "");

  pid_t xlogo = SpawnProcess("xlogo", {"-display", server->Display()}, {.searchPath = true});
  ASSERT_GT(xlogo, 0);
  xcb_window_t window = XCB_NONE;
  ASSERT_TRUE(test::PollUntil([&] { return (window = client.FindByClass("xlogo")) != XCB_NONE; }, 30s, 20ms));
  EXPECT_FALSE(client.HasWmPid(window));
  EXPECT_TRUE(test::PollUntil(
      [&] {
        client.RequestActive(window);
        return foreground.ForegroundProgramName() == u"xlogo";
      },
      30s, 50ms));
  Stop(xlogo);
}

TEST(X11ForegroundProgram, SaysWhyItDoesNotApply) {
  EXPECT_EQ(X11ForegroundProgram(":999").Connect(), "the X display :999 cannot be reached");
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved != nullptr ? saved : "";
  ::unsetenv("DISPLAY");
  X11ForegroundProgram fromEnvironment;
  EXPECT_EQ(fromEnvironment.Connect(), "$DISPLAY is not set");
  EXPECT_FALSE(fromEnvironment.Connected());
  if (saved != nullptr) ::setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace j6
