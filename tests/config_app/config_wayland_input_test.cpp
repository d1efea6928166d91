// J6_Config native on Wayland, under a real headless sway with a virtual pointer and keyboard: the main
// window shows, the compositor moves it when the user drags it by its surface, a click on a key opens the
// key dialog, and the combination page captures Escape, Space and Enter (keys that would otherwise close
// the dialog or press a button) from the dialog's own key events. Skipped where sway or grim is missing.
#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/controls/skin_geometry.h"
#include "core/key_layout.h"
#include "platform/process/user_dirs.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/rig.h"
#include "tests/support/wayland_desktop.h"
#include "tests/support/wayland_input.h"
#include "text/language_strings.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PumpUntil;
using Window = test::HeadlessSway::Window;

int CentreX(const skin::Rect& rect) {
  return (rect.left + rect.right) / 2;
}
int CentreY(const skin::Rect& rect) {
  return (rect.top + rect.bottom) / 2;
}

class ConfigWaylandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::PrepareHeadlessSession(); }

  void SetUp() override {
    std::string reason;
    if (test::ProgramInPath("grim").empty()) GTEST_SKIP() << "grim is not installed (package grim)";
    sway = test::HeadlessSway::Start(&reason);
    if (!sway) GTEST_SKIP() << reason;
    input = test::WaylandInput::Connect(sway->WaylandDisplay(), 1024, 768, &reason);
    ASSERT_TRUE(input) << reason;
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    rig = std::make_unique<test::ServiceRig>(name, "WL00001");
    fs::remove_all(UserDataDir());
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kConfig, rig->ExeDir()).fault, "");
    ASSERT_EQ(LoadKeyLayout(layout, rig->ExeDir()).count, kKeyCount);
    ASSERT_TRUE(rig->StartAll()) << rig->Logs();
    config = std::make_unique<test::Child>(
        test::BinDir() / "J6_Config", std::vector<std::string>{}, test::Sandbox() / (name + "-config.log"),
        std::vector<std::string>{"WAYLAND_DISPLAY=" + sway->WaylandDisplay(), "QT_QPA_PLATFORM=wayland",
                                 "DISPLAY="});
    ASSERT_TRUE(PumpUntil([&] { return AwaitWindows(1); }, 30s)) << config->Log();
    main = sway->WindowsOf(config->Pid()).front();
    // Painted: the keyboard picture, not the empty desktop, whose image packs into a few hundred bytes.
    ASSERT_TRUE(
        PumpUntil([&] { return Capture(main, skin::main_window::kKeyboardPicture).size() > 20000; }, 20s))
        << config->Log();
  }

  bool AwaitWindows(size_t count) {
    const auto windows = sway->WindowsOf(config->Pid());
    return windows.size() == count && std::all_of(windows.begin(), windows.end(), [](const Window& w) {
             return w.width > 0 && w.height > 0;
           });
  }

  void Click(const Window& window, int x, int y) { input->Click(window.x + x, window.y + y); }

  std::string Capture(const Window& window, const skin::Rect& rect, int dx = 0, int dy = 0) {
    return sway->Capture(window.x + dx + rect.left, window.y + dy + rect.top, rect.right - rect.left,
                         rect.bottom - rect.top);
  }
  // Whether the screen comes to show something else there than before within the limit.
  bool Changes(const Window& window, const skin::Rect& rect, const std::string& before, int dx = 0,
               int dy = 0) {
    return PumpUntil([&] { return Capture(window, rect, dx, dy) != before; }, 10s);
  }

  std::unique_ptr<test::HeadlessSway> sway;
  std::unique_ptr<test::WaylandInput> input;
  std::unique_ptr<test::ServiceRig> rig;
  std::unique_ptr<test::Child> config;
  KeyLayout layout{};
  Window main;
};

TEST_F(ConfigWaylandTest, TheMainWindowShowsAndIsDraggedByTheCompositor) {
  namespace mw = skin::main_window;
  EXPECT_EQ(main.width, mw::kSize.width);
  EXPECT_EQ(main.height, mw::kSize.height);
  // The compositor placed it (centred: its own rule for a window of a fixed size).
  EXPECT_EQ(main.x, (1024 - main.width) / 2);
  sway->Capture(0, 0, 1024, 768);
  std::filesystem::copy_file(test::Sandbox() / "capture.png", test::Sandbox() / "screen.png",
                             fs::copy_options::overwrite_existing);

  // A press on the surface beside the profile row, a move, a release: the compositor moves the window.
  const int grabX = 12, grabY = 475;
  input->MoveTo(main.x + grabX, main.y + grabY);
  input->Press();
  std::this_thread::sleep_for(200ms);
  for (int step = 1; step <= 10; ++step) {
    input->MoveTo(main.x + grabX - 10 * step, main.y + grabY - 8 * step);
    std::this_thread::sleep_for(10ms);
  }
  input->Release();
  Window moved;
  EXPECT_TRUE(PumpUntil(
      [&] {
        moved = sway->WindowsOf(config->Pid()).front();
        // Motion that came before the compositor took the move over is not part of it; on a loaded machine
        // that may be a few steps.
        return moved.x < main.x - 20 && moved.x >= main.x - 100 && moved.y < main.y - 16 &&
               moved.y >= main.y - 80;
      },
      10s))
      << "at " << moved.x << "," << moved.y << " from " << main.x << "," << main.y << "\n"
      << config->Log();
}

TEST_F(ConfigWaylandTest, TheCombinationPageCapturesEscapeSpaceAndEnter) {
  namespace sd = skin::setting_dialog;
  namespace sc = skin::single_comb_page;
  // W's key dialog, by a click on the key in the picture.
  const auto key =
      std::find_if(layout.begin(), layout.end(), [](const tagButtonPos& k) { return k.code == 0x57; });
  ASSERT_NE(key, layout.end());
  Click(main, (key->rect.left + key->rect.right) / 2, (key->rect.top + key->rect.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return AwaitWindows(2); }, 20s)) << config->Log();
  Window dialog;
  for (const Window& w : sway->WindowsOf(config->Pid())) {
    if (w.id != main.id) dialog = w;
  }
  ASSERT_EQ(dialog.width, sd::kSize.width) << config->Log();
  ASSERT_TRUE(PumpUntil(
      [&] {
        return Capture(dialog, {0, 0, sd::kSize.width, sd::kSize.height}).size() > 20000;
      },
      20s));
  sway->Capture(0, 0, 1024, 768);
  std::filesystem::copy_file(test::Sandbox() / "capture.png", test::Sandbox() / "dialog.png",
                             fs::copy_options::overwrite_existing);

  // The first page in combination mode, a new combination, its capture started.
  const int pageX = sd::kPageArea.left, pageY = sd::kPageArea.top;
  Click(dialog, CentreX(sd::kTabs[0]), CentreY(sd::kTabs[0]));
  std::string before = Capture(dialog, sc::kList, pageX, pageY);
  Click(dialog, pageX + CentreX(sc::kComboMode), pageY + CentreY(sc::kComboMode));
  Click(dialog, pageX + CentreX(sc::kNew), pageY + CentreY(sc::kNew));
  const bool added = Changes(dialog, sc::kList, before, pageX, pageY);
  sway->Capture(0, 0, 1024, 768);
  std::filesystem::copy_file(test::Sandbox() / "capture.png", test::Sandbox() / "page.png",
                             fs::copy_options::overwrite_existing);
  ASSERT_TRUE(added) << "no new combination\n" << config->Log();
  before = Capture(dialog, sc::kComboCapture, pageX, pageY);
  Click(dialog, pageX + CentreX(sc::kComboCapture), pageY + CentreY(sc::kComboCapture));
  ASSERT_TRUE(Changes(dialog, sc::kComboCapture, before, pageX, pageY)) << "the capture did not start";

  for (const uint32_t code : {KEY_ESC, KEY_SPACE, KEY_ENTER}) {
    before = Capture(dialog, sc::kComboText, pageX, pageY);
    input->Type(code);
    EXPECT_TRUE(Changes(dialog, sc::kComboText, before, pageX, pageY))
        << "key " << code << " was not captured";
  }
  std::filesystem::copy_file(test::Sandbox() / "capture.png", test::Sandbox() / "combination.png",
                             fs::copy_options::overwrite_existing);
  // Neither key closed the dialog.
  EXPECT_EQ(sway->WindowsOf(config->Pid()).size(), 2u);

  // OK stores it: W's place in the matrix is 16, a combination entry whose block holds the usages of
  // Escape, Space and Enter.
  Click(dialog, CentreX(sd::kOk), CentreY(sd::kOk));
  ASSERT_TRUE(PumpUntil([&] { return AwaitWindows(1); }, 20s));
  Click(main, CentreX(skin::main_window::kOk), CentreY(skin::main_window::kOk));
  const CombinationBlock combination{0x00, 0x29, 0x00, 0x2C, 0x00, 0x28, 0x00, 0x00};
  emulator::KeyboardState state;
  EXPECT_TRUE(PumpUntil(
      [&] {
        state = rig->KeyboardState();
        const uint8_t* w = state.keyTable.data() + 4 * 16;
        return w[0] == 0x23 && w[2] >= 1 && w[2] <= kCombinationNumbers &&
               state.combinations[static_cast<size_t>(w[2] - 1)] == combination;
      },
      20s))
      << ::testing::PrintToString(state.combinations) << config->Log() << rig->Logs();
}

}  // namespace
}  // namespace j6
