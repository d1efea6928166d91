// J6_Config under a real Wayland compositor: sway on its headless backend, run as an ordinary user (it
// refuses root), with the real service, driver host and emulated keyboard beside it. The compositor draws
// a window's buffer as it is, whatever mask the window has, so what the screen shows (read with grim) is
// what the window paints. Skipped, with the reason, where sway, grim or Qt's Wayland platform are missing.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QLibraryInfo>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/controls/skin_geometry.h"
#include "tests/support/rig.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr QRgb kKeyColour = qRgb(215, 0, 255);

// A user sway accepts: "nobody", or whoever J6_TEST_DESKTOP_USER names.
std::optional<passwd> DesktopUser() {
  const char* name = std::getenv("J6_TEST_DESKTOP_USER");
  const passwd* entry = ::getpwnam(name != nullptr ? name : "nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return *entry;
}

// sway on the headless backend as that user, in a runtime folder of its own; every tool that talks to it
// runs as the same user.
class HeadlessSway {
 public:
  static std::unique_ptr<HeadlessSway> Start(const passwd& user, const std::string& name,
                                             std::string* reason) {
    auto sway = std::unique_ptr<HeadlessSway>(new HeadlessSway(user));
    const fs::path home = test::Sandbox() / (name + "-sway");
    fs::remove_all(home);
    fs::create_directories(home);
    ::chmod(home.c_str(), 0755);
    sway->m_runtime = home / "runtime";
    fs::create_directories(sway->m_runtime);
    if (::chown(sway->m_runtime.c_str(), user.pw_uid, user.pw_gid) != 0 ||
        ::chmod(sway->m_runtime.c_str(), 0700) != 0) {
      *reason = "the compositor's runtime folder cannot be given to " + std::string(user.pw_name);
      return nullptr;
    }
    const fs::path config = home / "config";
    // Floating and borderless, so the window's own pixels sit on the plain background.
    std::ofstream(config) << "xwayland disable\n"
                             "output HEADLESS-1 resolution 1024x768\n"
                             "default_border none\n"
                             "default_floating_border none\n"
                             "for_window [app_id=\".*\"] floating enable\n";
    ::chmod(config.c_str(), 0644);
    sway->m_sway = sway->AsUser("sway", {"-c", config.string()}, home / "sway.log");
    for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
      if (fs::exists(sway->Socket())) return sway;
      if (!sway->m_sway->Running()) break;
    }
    *reason = "sway did not come up: " + sway->m_sway->Log();
    return nullptr;
  }

  fs::path Socket() const { return m_runtime / "wayland-1"; }

  // The compositor's tree of windows as swaymsg prints it (JSON), empty when it cannot be read.
  std::string Tree() {
    std::string socket;
    for (const auto& entry : fs::directory_iterator(m_runtime)) {
      if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) socket = entry.path().string();
    }
    if (socket.empty()) return {};
    const fs::path log = m_runtime.parent_path() / "tree.json";
    test::Child swaymsg(test::ProgramInPath("setpriv"),
                        Arguments("swaymsg", {"-s", socket, "-t", "get_tree"}), log, Environment());
    if (swaymsg.WaitExit(20s) != 0) return {};
    return swaymsg.Log();
  }

  // The whole output as grim reads it; a null image when it cannot.
  QImage Screenshot() {
    const fs::path file = m_runtime / "screen.png";
    fs::remove(file);
    test::Child grim = AsUserChild("grim", {file.string()}, m_runtime.parent_path() / "grim.log");
    if (grim.WaitExit(20s) != 0) return {};
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
  }

 private:
  explicit HeadlessSway(const passwd& user) : m_user(user) {}

  std::vector<std::string> Arguments(const char* program, std::vector<std::string> arguments) const {
    std::vector<std::string> all{"--reuid=" + std::to_string(m_user.pw_uid),
                                 "--regid=" + std::to_string(m_user.pw_gid), "--clear-groups",
                                 test::ProgramInPath(program).string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }
  std::vector<std::string> Environment() const {
    return {"XDG_RUNTIME_DIR=" + m_runtime.string(),
            "WAYLAND_DISPLAY=wayland-1",
            "WLR_BACKENDS=headless",
            "WLR_LIBINPUT_NO_DEVICES=1",
            "WLR_RENDERER=pixman",
            "DISPLAY=",
            "HOME=" + m_runtime.string()};
  }
  std::unique_ptr<test::Child> AsUser(const char* program, std::vector<std::string> arguments,
                                      const fs::path& log) const {
    return std::make_unique<test::Child>(test::ProgramInPath("setpriv"),
                                         Arguments(program, std::move(arguments)), log, Environment());
  }
  test::Child AsUserChild(const char* program, std::vector<std::string> arguments,
                          const fs::path& log) const {
    return test::Child(test::ProgramInPath("setpriv"), Arguments(program, std::move(arguments)), log,
                       Environment());
  }

  passwd m_user;
  fs::path m_runtime;
  std::unique_ptr<test::Child> m_sway;
};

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
  const std::optional<passwd> user = DesktopUser();
  if (!user) GTEST_SKIP() << "no ordinary user to run sway as";
  test::PrepareHeadlessSession();
  std::string reason;
  auto sway = HeadlessSway::Start(*user, "wayland", &reason);
  ASSERT_TRUE(sway) << reason;

  test::ServiceRig rig("wayland", "WAY0001");
  ASSERT_TRUE(rig.StartAll()) << rig.Logs();
  test::Child config(test::BinDir() / "J6_Config", {}, test::Sandbox() / "wayland-config.log",
                     {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + sway->Socket().string(), "DISPLAY="});

  // The window is up once the screen shows all of it.
  const QSize size(skin::main_window::kSize.width, skin::main_window::kSize.height);
  QImage screen;
  Box box;
  for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(200ms)) {
    screen = sway->Screenshot();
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
  const std::string tree = sway->Tree();
  EXPECT_NE(tree.find("\"app_id\": \"j6-config\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("\"name\": \"Zomak J6 Keyboard\""), std::string::npos) << tree;
  EXPECT_EQ(tree.find("5570K"), std::string::npos) << tree;
}

}  // namespace
}  // namespace j6
