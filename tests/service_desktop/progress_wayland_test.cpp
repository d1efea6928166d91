// The progress window of a full apply under a Wayland compositor (sway, headless), as the compositor
// shows it: screenshots (grim) all through the apply must show the bar at the apply's positions, although
// the service's thread sleeps between them and so never returns to the loop that would hand its commits
// to the compositor. sway refuses to run as root, so the compositor, the service and the programs that
// talk to them run as the user nobody. Skipped, with the reason, where sway, grim or that user is missing.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "tests/support/await.h"
#include "tests/support/rig.h"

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

// The user that runs the compositor and the programs, with folders of its own.
struct Nobody {
  uid_t uid = 0;
  gid_t gid = 0;

  fs::path Folder(const fs::path& path, fs::perms perms = fs::perms::owner_all) const {
    fs::create_directories(path);
    if (::chown(path.c_str(), uid, gid) != 0) return {};
    fs::permissions(path, perms);
    return path;
  }

  // A program run as this user.
  std::unique_ptr<test::Child> Run(const fs::path& setpriv, const fs::path& program,
                                   std::vector<std::string> arguments, const fs::path& log,
                                   std::vector<std::string> environment) const {
    std::vector<std::string> command = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                        "--clear-groups", program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return std::make_unique<test::Child>(setpriv, command, log, std::move(environment));
  }
};

// The compositor's socket in the runtime folder, once it is there.
std::string WaylandSocket(const fs::path& runtime) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(runtime, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock" && entry.is_socket())
      return name;
  }
  return {};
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
  const fs::path sway = test::ProgramInPath("sway");
  const fs::path grim = test::ProgramInPath("grim");
  const fs::path setpriv = test::ProgramInPath("setpriv");
  if (sway.empty() || grim.empty() || setpriv.empty()) {
    GTEST_SKIP() << (sway.empty()   ? "sway is not installed (package sway)"
                     : grim.empty() ? "grim is not installed (package grim)"
                                    : "setpriv is not installed (package util-linux)");
  }
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr) GTEST_SKIP() << "there is no user nobody to run the compositor as";
  const Nobody nobody{user->pw_uid, user->pw_gid};

  const fs::path root = test::Sandbox() / "wayland";
  fs::remove_all(root);
  const fs::path runtime = nobody.Folder(root / "run");
  const fs::path home = nobody.Folder(root / "home");
  const fs::path shots = nobody.Folder(root / "shots");
  ASSERT_FALSE(runtime.empty() || home.empty() || shots.empty()) << "the folders cannot be given to nobody";
  fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  const fs::path config = root / "sway.conf";
  std::ofstream(config) << "output HEADLESS-1 resolution 1024x768\n";
  fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const fs::path suppressions = root / "lsan-dbus.supp";
  std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  fs::permissions(suppressions, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

  const std::vector<std::string> session = {"XDG_RUNTIME_DIR=" + runtime.string(),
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
  const auto compositor = nobody.Run(setpriv, sway, {"-c", config.string()}, test::Sandbox() / "sway.log",
                                     with({"WAYLAND_DISPLAY=", "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                           "WLR_LIBINPUT_NO_DEVICES=1"}));
  std::string socket;
  ASSERT_TRUE(test::PollUntil(
      [&] { return !(socket = WaylandSocket(runtime)).empty() || !compositor->Running(); }, 30s, 20ms));
  if (socket.empty()) GTEST_SKIP() << "sway could not be started: " << compositor->Log();

  // Qt's Wayland plugins keep what they allocated until the program ends and are unloaded before the
  // leak check, which then cannot tell whose it was: the service's own leaks are checked on X11.
  const auto service = nobody.Run(
      setpriv, test::BinDir() / "J6_Setting", {}, test::Sandbox() / "service.log",
      with({"WAYLAND_DISPLAY=" + socket, "QT_QPA_PLATFORM=wayland", "ASAN_OPTIONS=detect_leaks=0"}));
  const auto post =
      nobody.Run(setpriv, test::BinDir() / "j6-post-apply", {}, test::Sandbox() / "post.log", with({}));
  ASSERT_EQ(post->WaitExit(40s), 0) << post->Log() << service->Log();

  // Screenshots until the window has come and gone.
  struct Sample {
    Clock::duration at;
    int filled;
  };
  std::vector<Sample> samples;
  std::optional<QRect> window;
  const Clock::time_point start = Clock::now();
  int shot = 0;
  while (Clock::now() - start < 20s) {
    const fs::path file = shots / ("shot-" + std::to_string(++shot) + ".png");
    const auto take = nobody.Run(setpriv, grim, {file.string()}, test::Sandbox() / "grim.log",
                                 with({"WAYLAND_DISPLAY=" + socket}));
    if (take->WaitExit(10s) != 0) continue;
    const QImage image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    fs::remove(file);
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
