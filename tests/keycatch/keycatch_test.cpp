// The built KeyCatch.so in this process, on the offscreen platform: the event filter hears the keys of
// the application's windows and posts them through the entry point this test program exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

#include "config/keys/key_catch_library.h"
#include "tests/keycatch/keycatch_test_support.h"

namespace j6 {
namespace {

using test::Press;
using test::Release;

// A window with two fields, the first one focused, and an F5 shortcut.
struct TestWindow {
  QWidget window;
  test::KeyField* first = new test::KeyField;
  test::KeyField* second = new test::KeyField;
  int shortcuts = 0;

  TestWindow() {
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), &window);
    QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
    window.show();
    window.activateWindow();
    first->setFocus();
  }
  bool Ready() { return QTest::qWaitForWindowActive(&window) && first->hasFocus(); }
};

// A key as a platform delivers it: with the key's X keycode.
void SendNativeKey(QWidget* to, QEvent::Type type, Qt::Key key, quint32 xKeycode,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(type, key, modifiers, xKeycode, 0, 0);
  QApplication::sendEvent(to, &event);
}

class KeyCatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::KeyCatchTestApplication(); }

  void SetUp() override { ASSERT_TRUE(ui.Ready()); }

  // A last key that arrives after everything sent before it, so a test can see that nothing else came.
  void SendSentinel(CKeyCatchLibrary& hook) {
    hook.SetWindowHwnd(target.Handle());
    hook.SetHookStatus(1);
    SendNativeKey(ui.first, QEvent::KeyPress, Qt::Key_Z, 52);
  }

  TestWindow ui;
  test::KeyEventTarget target;
};

TEST_F(KeyCatchTest, ModifiersAndKeypadEnterAreReportedByTheirPlace) {
  CKeyCatchLibrary hook(test::HookFolder());
  ASSERT_TRUE(hook.IsLoaded());
  hook.SetWindowHwnd(target.Handle());
  hook.SetHookStatus(1);

  struct Case {
    Qt::Key key;
    quint32 xKeycode;
  };
  // Qt's key is the same for both sides; only the place tells them apart.
  const Case keys[] = {{Qt::Key_Control, 37}, {Qt::Key_Control, 105}, {Qt::Key_Shift, 50},
                       {Qt::Key_Shift, 62},   {Qt::Key_Alt, 64},      {Qt::Key_AltGr, 108},
                       {Qt::Key_Enter, 104}};
  for (const Case& c : keys) {
    SendNativeKey(ui.first, QEvent::KeyPress, c.key, c.xKeycode);
    SendNativeKey(ui.first, QEvent::KeyRelease, c.key, c.xKeycode);
  }
  ASSERT_TRUE(target.WaitFor(14));
  const std::vector<test::KeyEvent> expected = {Press(0xA2), Release(0xA2), Press(0xA3), Release(0xA3),
                                                Press(0xA0), Release(0xA0), Press(0xA1), Release(0xA1),
                                                Press(0xA4), Release(0xA4), Press(0xA5), Release(0xA5),
                                                Press(0xDA), Release(0xDA)};
  EXPECT_EQ(target.events, expected);
  EXPECT_EQ(ui.first->keyEvents, 0) << "keys being captured must not reach the focused field";
}

TEST_F(KeyCatchTest, KeysWithoutAPlaceAreReportedByQtKeyWithModifiersAsTheirLeftKeys) {
  CKeyCatchLibrary hook(test::HookFolder());
  hook.SetWindowHwnd(target.Handle());
  hook.SetHookStatus(1);

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint64_t virtualKey;
  };
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, 0x41},         {Qt::Key_Control, Qt::NoModifier, 0xA2},
      {Qt::Key_Shift, Qt::NoModifier, 0xA0},     {Qt::Key_Alt, Qt::NoModifier, 0xA4},
      {Qt::Key_Meta, Qt::NoModifier, 0x5B},      {Qt::Key_Enter, Qt::KeypadModifier, 0xDA},
      {Qt::Key_Return, Qt::NoModifier, 0x0D},    {Qt::Key_Home, Qt::KeypadModifier, 0x67},
      {Qt::Key_5, Qt::KeypadModifier, 0x65},     {Qt::Key_Exclam, Qt::NoModifier, 0x31},
      {Qt::Key_Semicolon, Qt::NoModifier, 0xBA}, {Qt::Key_F12, Qt::NoModifier, 0x7B},
  };
  std::vector<test::KeyEvent> expected;
  for (const Case& c : cases) {
    QTest::keyPress(ui.first, c.key, c.modifiers);
    QTest::keyRelease(ui.first, c.key, c.modifiers);
    expected.push_back(Press(c.virtualKey));
    expected.push_back(Release(c.virtualKey));
  }
  ASSERT_TRUE(target.WaitFor(expected.size()));
  EXPECT_EQ(target.events, expected);
}

TEST_F(KeyCatchTest, WhileReportingKeysNeitherMoveTheFocusNorTriggerShortcuts) {
  CKeyCatchLibrary hook(test::HookFolder());
  hook.SetWindowHwnd(target.Handle());
  hook.SetHookStatus(1);

  // Through the window, as the platform delivers keys: one report per key, nothing reaches the widgets.
  QTest::keyClick(ui.window.windowHandle(), Qt::Key_Tab);
  QTest::keyClick(ui.window.windowHandle(), Qt::Key_F5);
  ASSERT_TRUE(target.WaitFor(4));
  EXPECT_EQ(target.events,
            (std::vector<test::KeyEvent>{Press(0x09), Release(0x09), Press(0x74), Release(0x74)}));
  EXPECT_TRUE(ui.first->hasFocus());
  EXPECT_EQ(ui.shortcuts, 0);
  EXPECT_EQ(ui.first->keyEvents, 0);

  // Switched off, the library neither reports nor holds anything back.
  hook.SetHookStatus(0);
  target.events.clear();
  QTest::keyClick(ui.window.windowHandle(), Qt::Key_F5);
  QTest::keyClick(ui.window.windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(ui.shortcuts, 1);
  EXPECT_TRUE(ui.second->hasFocus());
  SendSentinel(hook);
  ASSERT_TRUE(target.WaitFor(1));
  EXPECT_EQ(target.events, std::vector<test::KeyEvent>{Press(0x5A)});
}

TEST_F(KeyCatchTest, EventsGoToTheWindowNamedLast) {
  test::KeyEventTarget other;
  CKeyCatchLibrary hook(test::HookFolder());
  hook.SetHookStatus(1);
  hook.SetWindowHwnd(other.Handle());
  SendNativeKey(ui.first, QEvent::KeyPress, Qt::Key_A, 38);
  hook.SetWindowHwnd(target.Handle());
  SendNativeKey(ui.first, QEvent::KeyPress, Qt::Key_B, 56);
  ASSERT_TRUE(target.WaitFor(1));
  ASSERT_TRUE(other.WaitFor(1));
  EXPECT_EQ(other.events, std::vector<test::KeyEvent>{Press(0x41)});
  EXPECT_EQ(target.events, std::vector<test::KeyEvent>{Press(0x42)});
}

TEST_F(KeyCatchTest, AfterRemoveHookNothingIsReportedOrHeldBack) {
  CKeyCatchLibrary hook(test::HookFolder());
  hook.SetWindowHwnd(target.Handle());
  hook.SetHookStatus(1);
  hook.RemoveHook();
  SendNativeKey(ui.first, QEvent::KeyPress, Qt::Key_Control, 105);
  SendNativeKey(ui.first, QEvent::KeyRelease, Qt::Key_Control, 105);
  EXPECT_EQ(ui.first->keyEvents, 2);

  hook.InstallHook(0);  // a hook installed again works as before
  SendSentinel(hook);
  ASSERT_TRUE(target.WaitFor(1));
  EXPECT_EQ(target.events, std::vector<test::KeyEvent>{Press(0x5A)});
}

TEST_F(KeyCatchTest, UnloadingWithoutRemoveHookTakesTheHookOut) {
  const std::string path = test::HookFolder() + keycatch::kLibraryFileName;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto install = reinterpret_cast<keycatch::InstallHookFunction>(::dlsym(module, "installhook"));
  auto setWindow = reinterpret_cast<keycatch::SetWindowFunction>(::dlsym(module, "setwindowhwnd"));
  auto setStatus = reinterpret_cast<keycatch::SetHookStatusFunction>(::dlsym(module, "SetHookStatus"));
  ASSERT_TRUE(install && setWindow && setStatus);
  install(0);
  setWindow(target.Handle());
  setStatus(1);
  SendNativeKey(ui.first, QEvent::KeyPress, Qt::Key_A, 38);
  ASSERT_TRUE(target.WaitFor(1));

  ASSERT_EQ(::dlclose(module), 0);
  ASSERT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed mapped";

  // With the library's code gone, keys and shortcuts still work (a filter left behind would crash here).
  SendNativeKey(ui.first, QEvent::KeyPress, Qt::Key_A, 38);
  SendNativeKey(ui.first, QEvent::KeyRelease, Qt::Key_A, 38);
  EXPECT_EQ(ui.first->keyEvents, 2);
  QTest::keyClick(ui.window.windowHandle(), Qt::Key_F5);
  EXPECT_EQ(ui.shortcuts, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(target.events, std::vector<test::KeyEvent>{Press(0x41)});
}

}  // namespace
}  // namespace j6
