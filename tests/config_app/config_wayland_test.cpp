// J6_Config under a real Wayland compositor: sway on its headless backend, run as an ordinary user (it
// refuses root), with the real service, driver host and emulated keyboard beside it. The compositor draws
// a window's buffer as it is, whatever mask the window has, so what the screen shows (read with grim) is
// what the window paints. Skipped, with the reason, where sway, grim or Qt's Wayland platform are missing.
#include <gtest/gtest.h>

#include <QImage>
#include <QLibraryInfo>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/controls/skin_geometry.h"
#include "tests/support/rig.h"
#include "tests/support/wayland_desktop.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr QRgb kKeyColour = qRgb(215, 0, 255);

// The whole output as grim reads it; a null image when it cannot.
QImage Screenshot(test::HeadlessSway& sway) {
  const std::string png = sway.Capture();
  return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG")
      .convertToFormat(QImage::Format_RGB32);
}

struct Box {
  int left = 0;
  int top = 0;
  int right = -1;  // inclusive
  int bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// Where the screen shows something other than the background (the colour of its top-left pixel).
Box ContentBox(const QImage& screen) {
  const QRgb background = screen.pixel(0, 0);
  Box box{screen.width(), screen.height(), -1, -1};
  for (int y = 0; y < screen.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); ++x) {
      if (row[x] == background) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(ConfigWaylandTest, TheCutCornersShowTheDesktopNotTheKeyColour) {
  for (const char* program : {"sway", "swaymsg", "grim", "setpriv"}) {
    if (test::ProgramInPath(program).empty()) GTEST_SKIP() << program << " is not installed";
  }
  const fs::path plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  if (!fs::exists(plugins / "platforms" / "libqwayland-generic.so")) {
    GTEST_SKIP() << "Qt's Wayland platform is not installed (qt6-wayland)";
  }
  test::PrepareHeadlessSession();
  std::string reason;
  // Floating, so the window's own pixels sit on the plain background.
  auto sway = test::HeadlessSway::Start(&reason, "for_window [app_id=\".*\"] floating enable\n");
  ASSERT_TRUE(sway) << reason;

  test::ServiceRig rig("wayland", "WAY0001");
  ASSERT_TRUE(rig.StartAll()) << rig.Logs();
  test::Child config(test::BinDir() / "J6_Config", {}, test::Sandbox() / "wayland-config.log",
                     {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + sway->WaylandDisplay(), "DISPLAY="});

  // The window is up once the screen shows all of it.
  const QSize size(skin::main_window::kSize.width, skin::main_window::kSize.height);
  QImage screen;
  Box box;
  for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(200ms)) {
    screen = Screenshot(*sway);
    ASSERT_FALSE(screen.isNull()) << "grim cannot read the screen";
    box = ContentBox(screen);
    if (box.Width() == size.width() && box.Height() == size.height()) break;
    ASSERT_TRUE(config.Running()) << config.Log();
  }
  ASSERT_EQ(QSize(box.Width(), box.Height()), size) << config.Log();

  int keyPixels = 0;
  for (int y = 0; y < screen.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); ++x) keyPixels += (row[x] & 0xFFFFFFu) == (kKeyColour & 0xFFFFFFu);
  }
  EXPECT_EQ(keyPixels, 0);
  // The skin's corners are cut: there the desktop shows through.
  const QRgb background = screen.pixel(0, 0);
  for (const auto& [x, y] : {std::pair{box.left, box.top}, std::pair{box.right, box.top},
                             std::pair{box.left, box.bottom}, std::pair{box.right, box.bottom}}) {
    EXPECT_EQ(screen.pixel(x, y), background) << x << "," << y;
  }
  if (const char* keep = std::getenv("J6_KEEP_SCREENSHOT")) screen.save(QString::fromUtf8(keep));

  // What task switchers and docks show: the desktop entry's app id and the program's name, no class's.
  const std::string tree = sway->Swaymsg({"-t", "get_tree"}).value_or("");
  EXPECT_NE(tree.find("\"app_id\": \"j6-config\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("\"name\": \"Zomak J6 Keyboard\""), std::string::npos) << tree;
  EXPECT_EQ(tree.find("5570K"), std::string::npos) << tree;
}

}  // namespace
}  // namespace j6
