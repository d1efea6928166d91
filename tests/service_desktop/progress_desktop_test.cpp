// The progress window of a full apply on a real X server, as a user sees it: the screen itself is read
// (the root window, not the widget) all through the apply, and the bar must follow the apply's positions
// although the service's thread sleeps between them.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/program_messages.h"
#include "platform/win/window_messages.h"
#include "service/task_messages.h"
#include "tests/service_desktop/x_screen.h"
#include "tests/support/await.h"
#include "tests/support/rig.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bar in the window, and the row of it that is read: the filled image is orange there, the empty one
// near black.
constexpr int kBarLeft = 37;
constexpr int kBarTop = 85;
constexpr int kBarWidth = 261;
constexpr int kBarRow = kBarTop + 5;

// How much of the bar the screen shows filled: the columns of the row that are orange.
int FilledColumns(const std::vector<uint32_t>& row) {
  int filled = 0;
  for (uint32_t pixel : row) {
    if (((pixel >> 16) & 0xFF) > 128 && (pixel & 0xFF) < 128) ++filled;
  }
  return filled;
}

// The fill of each position the apply shows, on the bar's 261 pixels.
int FillOf(int position) {
  return position * kBarWidth / 100;
}

struct Sample {
  Clock::duration at;  // since the window was first seen
  int filled;
};

std::string Describe(const std::vector<Sample>& samples) {
  std::ostringstream text;
  int last = -1;
  for (const Sample& s : samples) {
    if (s.filled == last) continue;
    text << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count() << " ms: " << s.filled
         << " px\n";
    last = s.filled;
  }
  return text.str();
}

// How long the samples showed about this fill.
Clock::duration TimeAt(const std::vector<Sample>& samples, int fill) {
  Clock::duration total{};
  for (size_t i = 1; i < samples.size(); ++i) {
    if (std::abs(samples[i - 1].filled - fill) <= 2) total += samples[i].at - samples[i - 1].at;
  }
  return total;
}

TEST(ProgressDesktopTest, TheScreenShowsTheBarAtEachPositionOfAnApply) {
  std::string reason;
  const auto desktop = test::XDesktop::Start(&reason);
  if (!desktop) GTEST_SKIP() << reason;
  const QImage normal(QString::fromStdString((test::BinDir() / "skins" / "Progress_Normal.png").string()));
  ASSERT_FALSE(normal.isNull());

  // Without a session bus, the library behind the look-up of a StatusNotifierItem host keeps what it
  // allocated for the failed connection; that is no leak of ours.
  const std::filesystem::path suppressions = test::Sandbox() / "lsan-dbus.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  test::Child service(test::BinDir() / "J6_Setting", {}, test::Sandbox() / "progress-service.log",
                      {"DISPLAY=" + desktop->Display(), "QT_QPA_PLATFORM=", "DBUS_SESSION_BUS_ADDRESS=",
                       "LSAN_OPTIONS=suppressions=" + suppressions.string()});
  WindowHandle task = 0;
  ASSERT_TRUE(test::PollUntil(
      [&] {
        task = FindWindow(kTaskWindowTitle);
        return task != 0 && WindowProcessId(task) == service.Pid();
      },
      30s, 20ms))
      << service.Log();

  test::XScreen screen(desktop->Display());
  ASSERT_TRUE(screen.Ok());
  ASSERT_TRUE(PostMessage(task, kMsgApplySettings, 0, 0));
  std::optional<test::XScreen::Window> window;
  ASSERT_TRUE(test::PollUntil(
      [&] {
        return (window = screen.ViewableOf(service.Pid(), normal.width(), normal.height())).has_value();
      },
      30s, 5ms))
      << "no progress window" << service.Log();
  // The bus knows it as "J6_Progressbar"; the desktop shows the user the language's caption.
  ASSERT_EQ(LoadLanguageStrings(LanguageApp::kService, test::BinDir().string() + "/").fault, "");
  EXPECT_EQ(screen.Name(window->id), Utf16ToUtf8(LangText(LangKey::str_update_tip)));
  EXPECT_NE(FindWindow(kProgressWindowTitle), 0u);

  // The screen, read as fast as it answers, until the window goes. Samples before the skin is drawn
  // (the window mapped, its first paint not yet there) show nothing of the bar and are left out.
  const uint32_t skinCorner = normal.pixel(kBarLeft - 10, kBarRow) & 0xFFFFFFU;
  std::vector<Sample> samples;
  QImage atForty;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < 20s) {
    const std::vector<uint32_t> row = screen.RootPixels(window->x, window->y + kBarRow, normal.width(), 1);
    if (row.empty() || !screen.ViewableOf(service.Pid(), normal.width(), normal.height())) break;
    if (row[kBarLeft - 10] == skinCorner) {
      const std::vector<uint32_t> bar(row.begin() + kBarLeft, row.begin() + kBarLeft + kBarWidth);
      samples.push_back({Clock::now() - start, FilledColumns(bar)});
      if (atForty.isNull() && std::abs(samples.back().filled - FillOf(40)) <= 2) {
        atForty = screen.RootImage(window->x, window->y, window->width, window->height);
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(samples.empty()) << "the skin never reached the screen" << service.Log();
  std::printf("the bar on the screen, by time since the window came:\n%s", Describe(samples).c_str());
  if (!atForty.isNull()) atForty.save(QString::fromStdString((test::Sandbox() / "progress_40.png").string()));

  // Every sample shows one of the apply's positions, in their order, and never more than it has reached.
  const std::vector<int> positions = {0, 10, 40, 60, 80, 100};
  size_t reached = 0;
  for (const Sample& s : samples) {
    size_t shown = positions.size();
    for (size_t i = 0; i < positions.size(); ++i) {
      if (std::abs(s.filled - FillOf(positions[i])) <= 2) shown = i;
    }
    ASSERT_LT(shown, positions.size()) << "a fill of no position:\n" << Describe(samples);
    ASSERT_GE(shown, reached) << "the bar went back:\n" << Describe(samples);
    reached = shown;
  }
  // Position 0 is shown only from the window's first paint to the move to 10, with no pause between: the
  // first sample shows it or already 10.
  EXPECT_LE(samples.front().filled, FillOf(10) + 2) << Describe(samples);
  // The pauses: 1000 ms at 10 and 2000 ms after 40, of which the screen must show most.
  EXPECT_GE(TimeAt(samples, FillOf(10)), 600ms) << Describe(samples);
  EXPECT_GE(TimeAt(samples, FillOf(40)), 1500ms) << Describe(samples);
  EXPECT_GE(TimeAt(samples, FillOf(60)), 600ms) << Describe(samples);
  EXPECT_GE(TimeAt(samples, FillOf(100)), 600ms) << Describe(samples);
  EXPECT_EQ(service.Stop(), 0) << service.Log();
}

}  // namespace
}  // namespace j6
