// KeyCatch.so on a private X display (Xvfb): keys typed through XTest, by any client, reach the target
// window through the display's raw key events. Skipped where Xvfb cannot run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>

#include "config/keys/key_catch_library.h"
#include "config/keys/xkb_keyboard_layout.h"
#include "tests/keycatch/keycatch_test_support.h"

// Qt's desktop integration leaves an allocation of the D-Bus library unreleased at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace j6 {
namespace {

using test::Press;
using test::Release;

// An X server of this test's own, ended when the test ends (and by the kernel should the test die).
class PrivateDisplay {
 public:
  // Nothing, with the reason, when Xvfb cannot be started.
  static std::unique_ptr<PrivateDisplay> Start(std::string* reason) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(fds[1], 3);  // the server writes its display number there once it accepts clients
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      *reason = "fork failed";
      return nullptr;
    }
    auto display = std::unique_ptr<PrivateDisplay>(new PrivateDisplay(pid));
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      *reason = "Xvfb could not be started (package xvfb)";
      return nullptr;
    }
    display->m_name = ":" + number;
    return display;
  }

  ~PrivateDisplay() {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }

  const std::string& Name() const { return m_name; }

 private:
  explicit PrivateDisplay(pid_t pid) : m_pid(pid) {}
  pid_t m_pid;
  std::string m_name;
};

// Another client of the display, typing through XTest as a user would.
class Typist {
 public:
  explicit Typist(const std::string& display) : m_connection(xcb_connect(display.c_str(), nullptr)) {}
  ~Typist() { xcb_disconnect(m_connection); }
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

  bool Usable() {
    if (xcb_connection_has_error(m_connection) != 0) return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_connection, &xcb_test_id);
    return xtest != nullptr && xtest->present != 0;
  }

  void Type(uint8_t evdevCode) {
    const auto keycode = static_cast<uint8_t>(evdevCode + 8);
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
  }

  // Takes the whole keyboard, as a desktop does for its own shortcuts.
  bool GrabKeyboard() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return grabbed;
  }

  void UngrabKeyboard() {
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
  }

 private:
  xcb_connection_t* m_connection;
};

class KeyField final : public QWidget {
 public:
  KeyField() {
    setFocusPolicy(Qt::StrongFocus);
    resize(200, 100);
  }
  int keyEvents = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) ++keyEvents;
    return QWidget::event(event);
  }
};

// Counts the key events the platform delivers to one window.
class WindowKeyCounter final : public QObject {
 public:
  explicit WindowKeyCounter(QWindow* window) : m_window(window) { qApp->installEventFilter(this); }
  ~WindowKeyCounter() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
      ++count;
    }
    return false;
  }

 private:
  QWindow* m_window;
};

class KeyCatchDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_display = PrivateDisplay::Start(&s_reason).release();
    if (s_display == nullptr) return;
    ::setenv("DISPLAY", s_display->Name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    test::KeyCatchTestApplication();
  }
  // The application outlives the display's tests, never the other way round, so the display stays.

  void SetUp() override {
    if (s_display == nullptr) GTEST_SKIP() << s_reason;
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    typist = std::make_unique<Typist>(s_display->Name());
    if (!typist->Usable()) GTEST_SKIP() << "the X server has no XTest extension";
  }

  static inline PrivateDisplay* s_display = nullptr;
  static inline std::string s_reason;
  std::unique_ptr<Typist> typist;
  test::KeyEventTarget target;
};

TEST_F(KeyCatchDesktopTest, KeysOfTheWholeDisplayAreReportedByTheirPlace) {
  CKeyCatchLibrary hook(test::BinDir());
  ASSERT_TRUE(hook.IsLoaded());
  hook.SetWindowHwnd(target.Handle());
  hook.SetHookStatus(1);

  typist->Type(KEY_RIGHTCTRL);
  typist->Type(KEY_KPENTER);
  ASSERT_TRUE(target.WaitFor(4));
  EXPECT_EQ(target.events,
            (std::vector<test::KeyEvent>{Press(0xA3), Release(0xA3), Press(0xDA), Release(0xDA)}));

  // Heard even while another client holds the keyboard.
  ASSERT_TRUE(typist->GrabKeyboard());
  target.events.clear();
  typist->Type(KEY_LEFTMETA);
  ASSERT_TRUE(target.WaitFor(2));
  typist->UngrabKeyboard();
  EXPECT_EQ(target.events, (std::vector<test::KeyEvent>{Press(0x5B), Release(0x5B)}));
}

TEST_F(KeyCatchDesktopTest, KeysOfTheProgramsOwnWindowAreReportedOnceAndHeldBack) {
  KeyField field;
  field.show();
  field.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&field));

  CKeyCatchLibrary hook(test::BinDir());
  hook.SetWindowHwnd(target.Handle());
  hook.SetHookStatus(1);
  // Installed after the library's filter, so it sees the window's key events before the library does.
  WindowKeyCounter windowKeys(field.windowHandle());
  typist->Type(KEY_TAB);
  typist->Type(KEY_A);
  ASSERT_TRUE(target.WaitFor(4));
  ASSERT_TRUE(test::PumpUntil([&] { return windowKeys.count == 4; }));
  EXPECT_EQ(target.events,
            (std::vector<test::KeyEvent>{Press(0x09), Release(0x09), Press(0x41), Release(0x41)}))
      << "a key of the program's own window is heard once, from the display";
  EXPECT_EQ(field.keyEvents, 0);

  // Switched off: the window gets its keys again.
  hook.SetHookStatus(0);
  typist->Type(KEY_A);
  EXPECT_TRUE(test::PumpUntil([&] { return field.keyEvents == 2; }));
}

TEST_F(KeyCatchDesktopTest, TheServersLayoutNamesTheKeys) {
  auto layout = XkbKeyboardLayout::FromXServer(s_display->Name().c_str());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->KeyCharacter(KEY_A), U'A');
  EXPECT_EQ(layout->KeyCharacter(KEY_SEMICOLON), U';');
  EXPECT_EQ(layout->KeyCharacter(KEY_LEFTCTRL), 0U);
}

}  // namespace
}  // namespace j6
