// KeyCatch.so on a private X desktop (Xvfb): keys typed through XTest, by any client, reach the target
// window through the display's raw key events. Skipped where Xvfb cannot run.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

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
#include "tests/support/rig.h"

// Qt's desktop integration leaves an allocation of the D-Bus library unreleased at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace j6 {
namespace {

using test::Press;
using test::Release;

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
    s_desktop = test::XDesktop::Start(&s_reason).release();
    if (s_desktop == nullptr) return;
    ::setenv("DISPLAY", s_desktop->Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    test::KeyCatchTestApplication();
  }
  // The application outlives the desktop's tests, never the other way round, so the desktop stays.

  void SetUp() override {
    if (s_desktop == nullptr) GTEST_SKIP() << s_reason;
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    std::string reason;
    typist = test::XUser::Connect(s_desktop->Display(), &reason);
    if (typist == nullptr) GTEST_SKIP() << reason;
  }

  static inline test::XDesktop* s_desktop = nullptr;
  static inline std::string s_reason;
  // Another client of the display, typing through XTest as a user would.
  std::unique_ptr<test::XUser> typist;
  test::KeyEventTarget target;
};

TEST_F(KeyCatchDesktopTest, KeysOfTheWholeDisplayAreReportedByTheirPlace) {
  CKeyCatchLibrary hook(test::HookFolder());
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
  test::KeyField field;
  field.resize(200, 100);
  field.show();
  field.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&field));

  CKeyCatchLibrary hook(test::HookFolder());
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
  auto layout = XkbKeyboardLayout::FromXServer(s_desktop->Display().c_str());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->KeyCharacter(KEY_A), U'A');
  EXPECT_EQ(layout->KeyCharacter(KEY_SEMICOLON), U';');
  EXPECT_EQ(layout->KeyCharacter(KEY_LEFTCTRL), 0U);
}

}  // namespace
}  // namespace j6
