// The progress window of a full apply under a Wayland compositor (sway, headless), as the compositor
// shows it: screenshots (grim) all through the apply must show the bar at the apply's positions, although
// the service's thread sleeps between them and so never returns to the loop that would hand its commits
// to the compositor. sway refuses to run as root, so the compositor, the service and the programs that
// talk to them run as an ordinary user. Skipped, with the reason, where sway or grim is missing.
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
#include <vector>

#include "tests/support/rig.h"
#include "tests/support/wayland_desktop.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBarLeft = 37;
constexpr int kBarRow = 85 + 5;
constexpr int kBarWidth = 261;

int FillOf(int position) {
  return position * kBarWidth / 100;
}

// Where the skin's window lies in a screenshot: the box of what is not the compositor's background.
std::optional<QRect> WindowIn(const QImage& shot) {
  const QRgb background = shot.pixel(0, 0);
  QRect box;
  for (int y = 0; y < shot.height(); y += 2) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); x += 2) {
      if (line[x] != background) box |= QRect(x, y, 1, 1);
    }
  }
  if (box.width() < 300) return std::nullopt;
  return box;
}

int FilledColumns(const QImage& shot, const QPoint& window) {
  int filled = 0;
  for (int x = 0; x < kBarWidth; ++x) {
    const QRgb pixel = shot.pixel(window.x() + kBarLeft + x, window.y() + kBarRow);
    if (qRed(pixel) > 128 && qBlue(pixel) < 128) ++filled;
  }
  return filled;
}

TEST(ProgressWaylandTest, TheCompositorShowsTheBarAtEachPositionOfAnApply) {
  if (test::ProgramInPath("grim").empty()) GTEST_SKIP() << "grim is not installed (package grim)";
  std::string reason;
  const auto sway = test::HeadlessSway::Start(&reason);
  if (!sway) GTEST_SKIP() << "sway could not be started: " << reason;

  // The programs run as the compositor's user, in its runtime folder, with a home of their own.
  const fs::path home = test::CompositorFolder("wayland-home");
  ASSERT_FALSE(home.empty()) << "the home folder cannot be given to the compositor's user";
  const fs::path suppressions = test::Sandbox() / "lsan-dbus.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  fs::permissions(suppressions, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

  const std::vector<std::string> session = {"XDG_RUNTIME_DIR=" + sway->RuntimeDir().string(),
                                            "HOME=" + home.string(),
                                            "XDG_CONFIG_HOME=" + (home / "config").string(),
                                            "XDG_DATA_HOME=" + (home / "data").string(),
                                            "DISPLAY=",
                                            "DBUS_SESSION_BUS_ADDRESS=",
                                            "LSAN_OPTIONS=suppressions=" + suppressions.string()};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), session.begin(), session.end());
    return more;
  };
  const auto asUser = [&](const fs::path& program, const fs::path& log,
                          std::vector<std::string> environment) {
    auto [command, arguments] = test::AsCompositorUser(program, {});
    return std::make_unique<test::Child>(command, arguments, log, with(std::move(environment)));
  };

  // Qt's Wayland plugins keep what they allocated until the program ends and are unloaded before the
  // leak check, which then cannot tell whose it was: the service's own leaks are checked on X11.
  const auto service = asUser(test::BinDir() / "J6_Setting", test::Sandbox() / "service.log",
                              {"WAYLAND_DISPLAY=" + sway->WaylandDisplay(), "QT_QPA_PLATFORM=wayland",
                               "ASAN_OPTIONS=detect_leaks=0"});
  const auto post = asUser(test::BinDir() / "j6-post-apply", test::Sandbox() / "post.log", {});
  ASSERT_EQ(post->WaitExit(40s), 0) << post->Log() << service->Log();

  // Screenshots until the window has come and gone.
  struct Sample {
    Clock::duration at;
    int filled;
  };
  std::vector<Sample> samples;
  std::optional<QRect> window;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < 20s) {
    const std::string png = sway->Capture();
    const QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) continue;
    const std::optional<QRect> now = WindowIn(image);
    if (!now) {
      if (window) break;  // gone
      continue;
    }
    window = now;
    samples.push_back({Clock::now() - start, FilledColumns(image, window->topLeft())});
    if (std::abs(samples.back().filled - FillOf(40)) <= 2) {
      image.copy(*window).save(
          QString::fromStdString((test::Sandbox() / "progress_40_wayland.png").string()));
    }
  }
  std::ostringstream seen;
  for (const Sample& s : samples) {
    seen << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count() << " ms: " << s.filled
         << "\n";
  }
  std::printf("the bar as the compositor showed it:\n%s", seen.str().c_str());
  ASSERT_FALSE(samples.empty()) << "the window never reached the compositor" << service->Log();

  // Each shot shows a position the apply has reached, in their order; the long pauses are seen.
  const std::vector<int> positions = {0, 10, 40, 60, 80, 100};
  size_t reached = 0;
  int atTen = 0;
  int atForty = 0;
  for (const Sample& s : samples) {
    size_t shown = positions.size();
    for (size_t i = 0; i < positions.size(); ++i) {
      if (std::abs(s.filled - FillOf(positions[i])) <= 2) shown = i;
    }
    ASSERT_LT(shown, positions.size()) << seen.str();
    ASSERT_GE(shown, reached) << seen.str();
    reached = shown;
    atTen += shown == 1;
    atForty += shown == 2;
  }
  EXPECT_GE(atTen, 1) << seen.str();
  EXPECT_GE(atForty, 2) << seen.str();
  EXPECT_EQ(reached, positions.size() - 1) << seen.str();
  EXPECT_EQ(service->Stop(), 0) << service->Log();
}

}  // namespace
}  // namespace j6
