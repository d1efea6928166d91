// What tests across processes share (target j6_test_support):
//
//   Child       a program started for a test, ended with it, signalled only by its own pid; its output
//               goes to a log file. It dies with the test process should that die first.
//   XDesktop    a private X server (Xvfb, display number from -displayfd) managed by evilwm, with a
//               screen size of the test's choice; Start() says why when it cannot run here.
//   XUser       a user at such a desktop: finds a program's window by its title and process, clicks in it and
//               types keys through the X server's test extension, as real input.
//   ServiceRig  the system for one test: j6-keyboard (with a state file of the test's own), zokeyd and
//               J6_Setting (copied into an executable folder of the test's own, with the data files),
//               each started, ended or replaced on demand, and StartAll(), which starts the three and
//               waits until the service reaches the keyboard through zokeyd.
//
// Programs come from $J6_BIN_DIR and inherit the test's environment (its own XDG folders under ctest);
// files go to $J6_TEST_SANDBOX.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/keyboard_state.h"
#include "platform/win/window_messages.h"

namespace j6::test {

std::filesystem::path BinDir();
std::filesystem::path Sandbox();
// The program's path in PATH, or empty: for a test that skips where a desktop tool is not installed.
std::filesystem::path ProgramInPath(const char* program);

// Readies the test process to start the programs without a desktop: no DISPLAY or WAYLAND_DISPLAY passes
// on to them (a desktop test gives its programs its own), and the runtime directory is private to its
// user, as Qt in the programs asks. For a suite's SetUpTestSuite.
void PrepareHeadlessSession();

// What a child may get besides its environment. spareDescriptors: that many descriptors (on /dev/null)
// open before the program starts, so the descriptors it opens get other numbers than another child's
// (umockdev names each process's udev socket after its number). withoutFileAccessOverride: the child
// is subject to file permissions even when it runs as root, as a user is.
struct ChildExtras {
  int spareDescriptors = 0;
  bool withoutFileAccessOverride = false;
};

class Child {
 public:
  // environment: "NAME=value" set for the child only ("NAME=" with nothing after it unsets NAME);
  // descriptor3: a descriptor of the test's that the child gets as its descriptor 3.
  Child(const std::filesystem::path& program, std::vector<std::string> arguments,
        const std::filesystem::path& log, std::vector<std::string> environment = {}, int descriptor3 = -1,
        ChildExtras extras = {});
  ~Child();  // Stop()
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return m_pid; }
  bool Started() const { return m_pid > 0; }
  bool Running();
  // The exit status (128 + signal for one ended by a signal) once it has ended within limit.
  std::optional<int> WaitExit(std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL when it does not end within grace; the exit status.
  std::optional<int> Stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
  // SIGKILL, and the end waited for.
  void Kill();
  // Any other signal (SIGSTOP, SIGCONT), while it runs; false when it does not.
  bool Signal(int signal);
  std::string Log() const;

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
  std::filesystem::path m_log;
};

class XDesktop {
 public:
  // Nothing, with the reason, when Xvfb or evilwm cannot run here.
  static std::unique_ptr<XDesktop> Start(std::string* reason, const std::string& screen = "1024x768x24");
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // ":<n>", for DISPLAY.
  const std::string& Display() const { return m_display; }

 private:
  XDesktop() = default;
  std::unique_ptr<Child> m_server;
  std::unique_ptr<Child> m_windowManager;
  std::string m_display;
};

// Input through XTest arrives as a real user's would: through the X server, to whatever window lies under
// the pointer or has the keyboard.
class XUser {
 public:
  // A window's place on the screen: its client area's top-left corner in root coordinates, and its size.
  struct Place {
    uint32_t window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };

  // Nothing, with the reason, when the display cannot be reached or has no test extension.
  static std::unique_ptr<XUser> Connect(const std::string& display, std::string* reason);
  ~XUser();
  XUser(const XUser&) = delete;
  XUser& operator=(const XUser&) = delete;

  // The viewable window of the process titled so, once it appears within limit.
  std::optional<Place> AwaitWindow(pid_t pid, const std::string& title,
                                   std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Whether no viewable window of the process is titled so any more, within limit.
  bool AwaitNoWindow(pid_t pid, const std::string& title,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
  // A left click at (x, y) of the window's client area. Returns once the X server has taken the input.
  void Click(const Place& place, int x, int y);
  // The left button pressed there, and released where the pointer is: a click in two steps, for a test
  // that waits between them for what the press shows.
  void MouseDown(const Place& place, int x, int y);
  void MouseUp();
  // The colour (0xRRGGBB) the window shows at (x, y) of its client area now; what a user sees there.
  std::optional<uint32_t> Colour(const Place& place, int x, int y);
  // Whether the window comes to show that colour there within limit.
  bool AwaitColour(const Place& place, int x, int y, uint32_t colour,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The pixels the window shows in the rectangle (client coordinates) now; empty when they cannot be read.
  std::vector<uint8_t> Pixels(const Place& place, int left, int top, int right, int bottom);
  // Whether the window comes to show something else than before in the rectangle within limit: how a test
  // knows that the program has taken a click or a key that changes what it shows.
  bool AwaitChange(const Place& place, int left, int top, int right, int bottom,
                   const std::vector<uint8_t>& before,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
  // A key pressed and released, by its evdev code; Press and Release alone for held keys.
  void Type(uint8_t evdevCode);
  void Press(uint8_t evdevCode);
  void Release(uint8_t evdevCode);
  // What the window tells the window manager and taskbars: the names of the atoms of an ATOM-list property
  // (_NET_WM_WINDOW_TYPE, _NET_WM_STATE), empty when it is not set; the window a WINDOW property
  // (WM_TRANSIENT_FOR) names, nothing when it is not set; the titles (_NET_WM_NAME) of every viewable
  // window of the process.
  std::vector<std::string> AtomNames(uint32_t window, const std::string& property);
  std::optional<uint32_t> WindowNamed(uint32_t window, const std::string& property);
  std::vector<std::string> WindowTitles(pid_t pid);
  // Takes the whole keyboard for this client, as a desktop does for its own shortcuts; whether it could.
  bool GrabKeyboard();
  void UngrabKeyboard();

 private:
  struct Impl;
  explicit XUser(std::unique_ptr<Impl> impl);
  std::optional<Place> FindWindow(pid_t pid, const std::string& title);
  std::unique_ptr<Impl> m_impl;
};

class ServiceRig {
 public:
  // A fresh folder <sandbox>/<name>/ holding J6_Setting, the data files beside it and the keyboard's
  // state file; the user's hive is removed, so the service starts from the default settings.
  explicit ServiceRig(const std::string& name, std::string serial = "RIG0001");
  // Ends the service, zokeyd and the keyboard, in that order.
  ~ServiceRig();
  ServiceRig(const ServiceRig&) = delete;
  ServiceRig& operator=(const ServiceRig&) = delete;

  // Each starts its program (ending the one it replaces) and returns it.
  Child& StartKeyboard(std::vector<std::string> extra = {});
  Child& StartDriverHost();
  Child& StartService(std::vector<std::string> environment = {});

  // Starts whichever of the three is not running, then waits until the service's link reaches the
  // keyboard (a report rate sent to the service arrives in the keyboard's state, and is put back).
  bool StartAll(std::chrono::seconds limit = std::chrono::seconds(30));
  bool AwaitServiceLinked(std::chrono::seconds limit = std::chrono::seconds(30));

  Child& Keyboard() { return *m_keyboard; }
  Child& DriverHost() { return *m_driverHost; }
  Child& Service() { return *m_service; }
  // The service's task window; 0 when it did not appear within the limit.
  WindowHandle ServiceWindow(std::chrono::seconds limit = std::chrono::seconds(30)) const;

  const std::string& ExeDir() const { return m_exeDir; }  // ends with '/'
  const std::filesystem::path& StatePath() const { return m_statePath; }
  // What the keyboard keeps in its state file now.
  emulator::KeyboardState KeyboardState() const;
  // The output of the programs started so far, for a test's failure messages.
  std::string Logs() const;

 private:
  std::string m_name;
  std::string m_serial;
  std::string m_exeDir;
  std::filesystem::path m_statePath;
  std::unique_ptr<Child> m_keyboard;
  std::unique_ptr<Child> m_driverHost;
  std::unique_ptr<Child> m_service;
};

}  // namespace j6::test
