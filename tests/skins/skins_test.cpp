// The skins as the programs find them beside the executables: sizes, the key colour, and that every button
// shows a look of its own where it lies and nowhere else.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config/controls/skin_geometry.h"
#include "core/key_layout.h"
#include "platform/process/executable_dir.h"

namespace j6 {
namespace {

using skin::Rect;
using skin::Size;

QString SkinPath(const std::string& name) {
  return QString::fromStdString(ExecutableDir() + "skins/" + name);
}

QImage LoadSkin(const std::string& name) {
  QImage image(SkinPath(name));
  return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

bool IsKeyColour(QRgb pixel) {
  return qRed(pixel) == skin::kKeyColour.red && qGreen(pixel) == skin::kKeyColour.green &&
         qBlue(pixel) == skin::kKeyColour.blue;
}

// How many pixels of a rectangle differ between two images of one size, and by how much on average.
struct Difference {
  int pixels = 0;
  double meanChannelDelta = 0;
};

Difference Compare(const QImage& a, const QImage& b, const Rect& r) {
  Difference d;
  long total = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const QRgb pa = a.pixel(x, y);
      const QRgb pb = b.pixel(x, y);
      const int delta =
          std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb));
      if (delta != 0) ++d.pixels;
      total += delta;
    }
  }
  d.meanChannelDelta = double(total) / (3.0 * r.Width() * r.Height());
  return d;
}

// The first pixel outside every given rectangle where two images differ, or none.
std::string FirstDifferenceOutside(const QImage& a, const QImage& b, const std::vector<Rect>& rects) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      bool inside = false;
      for (const Rect& r : rects) inside = inside || r.Contains(x, y);
      if (!inside && a.pixel(x, y) != b.pixel(x, y)) return std::to_string(x) + "," + std::to_string(y);
    }
  }
  return {};
}

std::string Describe(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

Rect Offset(const Rect& r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

KeyLayout Layout() {
  KeyLayout layout{};
  EXPECT_EQ(LoadKeyLayout(layout, ExecutableDir()).count, kKeyCount);
  return layout;
}

Rect KeyRect(const tagButtonPos& key) {
  return {key.rect.left, key.rect.top, key.rect.right, key.rect.bottom};
}

std::vector<Rect> ProfileCells(int cell) {
  namespace pp = skin::profile_page;
  std::vector<Rect> cells;
  for (int row = 0; row < pp::kRowCount; ++row) {
    const Rect r = pp::Row(row);
    cells.push_back(Offset(pp::kCells[size_t(cell)], r.left, r.top));
  }
  return cells;
}

// A skinned window: its skin name, size and the rectangles of the buttons that show its looks.
struct Window {
  std::string name;
  Size size;
  std::vector<Rect> controls;
  std::vector<Rect> alternateCells;  // automatic-switching cells, drawn differently in Normal2 and Down2
};

std::vector<Window> Windows() {
  namespace mw = skin::main_window;
  namespace sd = skin::setting_dialog;
  namespace sc = skin::single_comb_page;
  namespace mp = skin::macro_page;
  namespace pp = skin::profile_page;
  namespace cd = skin::confirm_dialog;
  std::vector<Window> windows;

  Window main{
      "5570K",
      mw::kSize,
      {mw::kHelp, mw::kMinimise, mw::kClose, mw::kRate, mw::kOk, mw::kCancel, mw::kApply, mw::kRestore},
      {mw::kProfileCells.back()}};
  for (const Rect& cell : mw::kProfileCells) main.controls.push_back(cell);
  for (const tagButtonPos& key : Layout()) main.controls.push_back(KeyRect(key));
  windows.push_back(main);

  Window setting{"Setting", sd::kSize, {sd::kClose, sd::kOk, sd::kCancel, sd::kRestore}, {}};
  for (const Rect& tab : sd::kTabs) setting.controls.push_back(tab);
  windows.push_back(setting);

  windows.push_back(
      {"Single_Comb",
       skin::page::kSize,
       {sc::kSingleCapture, sc::kComboCapture, sc::kDelete, sc::kNew, sc::kSingleMode, sc::kComboMode},
       {}});
  windows.push_back({"Macro",
                     skin::page::kSize,
                     {mp::kLoopToggle, mp::kDelayToggle, mp::kSetDelay, mp::kRecord, mp::kNew, mp::kDelete},
                     {}});
  windows.push_back({"Base", skin::page::kSize, {}, {}});
  windows.push_back({"Mouse", skin::page::kSize, {}, {}});
  Window media{"Media", skin::page::kSize, {}, {}};
  for (const Rect& button : skin::media_page::kButtons) media.controls.push_back(button);
  windows.push_back(media);

  Window profile{
      "Profile", pp::kSize, {pp::kClose, pp::kImport, pp::kExport, pp::kOk, pp::kCancel}, ProfileCells(3)};
  for (int cell = 0; cell < 4; ++cell) {
    for (const Rect& r : ProfileCells(cell)) profile.controls.push_back(r);
  }
  windows.push_back(profile);

  Window rate{"Rate", cd::kSize, {cd::kClose, cd::kOk, cd::kCancel}, {}};
  for (const Rect& choice : skin::rate_dialog::kChoices) rate.controls.push_back(choice);
  windows.push_back(rate);
  windows.push_back({"Restore", cd::kSize, {cd::kClose, cd::kOk, cd::kCancel}, {}});
  return windows;
}

std::vector<std::string> Looks(const Window& w) {
  std::vector<std::string> looks{"Normal", "Over", "Down"};
  if (!w.alternateCells.empty()) {
    looks.push_back("Normal2");
    looks.push_back("Down2");
  }
  return looks;
}

TEST(Skins, EveryWindowImageExistsInTheWindowsSize) {
  for (const Window& w : Windows()) {
    for (const std::string& look : Looks(w)) {
      const std::string name = w.name + "_" + look + ".bmp";
      const QImage image = LoadSkin(name);
      ASSERT_FALSE(image.isNull()) << name;
      EXPECT_EQ(image.width(), w.size.width) << name;
      EXPECT_EQ(image.height(), w.size.height) << name;
    }
  }
  for (const char* name : {"Progress_Normal.png", "Progress_Over.png"}) {
    const QImage image = LoadSkin(name);
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.width(), skin::progress_window::kSize.width) << name;
    EXPECT_EQ(image.height(), skin::progress_window::kSize.height) << name;
  }
}

TEST(Skins, EveryButtonLiesInsideItsWindow) {
  for (const Window& w : Windows()) {
    for (const Rect& r : w.controls) {
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w.size.width && r.bottom <= w.size.height &&
                  r.Width() > 0 && r.Height() > 0)
          << w.name << " " << Describe(r);
    }
  }
}

TEST(Skins, OnlyTheMainWindowUsesTheKeyColour) {
  for (const Window& w : Windows()) {
    if (w.name == "5570K") continue;
    for (const std::string& look : Looks(w)) {
      const QImage image = LoadSkin(w.name + "_" + look + ".bmp");
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          ASSERT_FALSE(IsKeyColour(image.pixel(x, y))) << w.name << "_" << look << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Skins, MainWindowOutlineIsConvexAndTheSameInEveryLook) {
  const Window main = Windows().front();
  const QImage normal = LoadSkin("5570K_Normal.bmp");
  ASSERT_FALSE(normal.isNull());
  // The corners are cut away...
  EXPECT_TRUE(IsKeyColour(normal.pixel(0, 0)));
  EXPECT_TRUE(IsKeyColour(normal.pixel(normal.width() - 1, normal.height() - 1)));
  // ...and every row and column crosses the window in one run, so no key colour lies inside the outline.
  const auto oneRun = [&](int count, auto pixelAt) {
    int runs = 0;
    bool inside = false;
    for (int i = 0; i < count; ++i) {
      const bool opaque = !IsKeyColour(pixelAt(i));
      if (opaque && !inside) ++runs;
      inside = opaque;
    }
    return runs <= 1;
  };
  for (int y = 0; y < normal.height(); ++y) {
    EXPECT_TRUE(oneRun(normal.width(), [&](int x) { return normal.pixel(x, y); })) << "row " << y;
  }
  for (int x = 0; x < normal.width(); ++x) {
    EXPECT_TRUE(oneRun(normal.height(), [&](int y) { return normal.pixel(x, y); })) << "column " << x;
  }
  // The window's outline comes from the normal image; the other looks must not show the key colour
  // anywhere else, nor lose it where the outline cuts.
  for (const std::string& look : Looks(main)) {
    const QImage image = LoadSkin("5570K_" + look + ".bmp");
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        ASSERT_EQ(IsKeyColour(image.pixel(x, y)), IsKeyColour(normal.pixel(x, y)))
            << look << " " << x << "," << y;
      }
    }
  }
}

TEST(Skins, NoKeyColourInsideAnyKeyOrControlOfTheMainWindow) {
  const Window main = Windows().front();
  for (const std::string& look : Looks(main)) {
    const QImage image = LoadSkin("5570K_" + look + ".bmp");
    for (const Rect& r : main.controls) {
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          ASSERT_FALSE(IsKeyColour(image.pixel(x, y)))
              << look << " " << Describe(r) << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Skins, OverAndDownChangeOnlyTheButtonsAndEveryButtonVisibly) {
  for (const Window& w : Windows()) {
    const QImage normal = LoadSkin(w.name + "_Normal.bmp");
    const QImage over = LoadSkin(w.name + "_Over.bmp");
    const QImage down = LoadSkin(w.name + "_Down.bmp");
    ASSERT_FALSE(normal.isNull() || over.isNull() || down.isNull()) << w.name;
    EXPECT_EQ(FirstDifferenceOutside(normal, over, w.controls), "") << w.name << "_Over";
    EXPECT_EQ(FirstDifferenceOutside(normal, down, w.controls), "") << w.name << "_Down";
    for (const Rect& r : w.controls) {
      const int area = r.Width() * r.Height();
      for (const auto& [a, b, what] :
           {std::tuple{&normal, &over, "normal/over"}, std::tuple{&normal, &down, "normal/down"},
            std::tuple{&over, &down, "over/down"}}) {
        const Difference d = Compare(*a, *b, r);
        EXPECT_GE(d.pixels, area / 3) << w.name << " " << what << " " << Describe(r);
        EXPECT_GE(d.meanChannelDelta, 8.0) << w.name << " " << what << " " << Describe(r);
      }
    }
  }
}

TEST(Skins, AlternateLooksDifferOnlyInTheAutomaticSwitchingCells) {
  for (const Window& w : Windows()) {
    if (w.alternateCells.empty()) continue;
    for (const auto& [plain, alternate] : {std::pair{"Normal", "Normal2"}, std::pair{"Down", "Down2"}}) {
      const QImage a = LoadSkin(w.name + "_" + plain + ".bmp");
      const QImage b = LoadSkin(w.name + "_" + alternate + ".bmp");
      EXPECT_EQ(FirstDifferenceOutside(a, b, w.alternateCells), "") << w.name << "_" << alternate;
      for (const Rect& cell : w.alternateCells) {
        EXPECT_GE(Compare(a, b, cell).pixels, 40) << w.name << "_" << alternate << " " << Describe(cell);
      }
    }
  }
}

TEST(Skins, EveryKeycapCarriesALabel) {
  const QImage normal = LoadSkin("5570K_Normal.bmp");
  for (const tagButtonPos& key : Layout()) {
    const Rect r = KeyRect(key);
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (qGray(normal.pixel(x, y)) > 130) ++ink;
      }
    }
    EXPECT_GE(ink, 4) << "key " << std::string(key.tip.begin(), key.tip.end()) << " at " << Describe(r);
  }
}

// The central square of a picture button, so buttons of slightly different sizes compare by their picture.
QImage Centre(const QImage& image, const Rect& r, int side) {
  const int x = r.left + (r.Width() - side) / 2;
  const int y = r.top + (r.Height() - side) / 2;
  return image.copy(x, y, side, side);
}

int StrongDifferences(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 60) ++count;
    }
  }
  return count;
}

TEST(Skins, PictureButtonsTellTheirFunctionsApart) {
  for (const char* look : {"Normal", "Over", "Down"}) {
    const QImage media = LoadSkin(std::string("Media_") + look + ".bmp");
    const auto& buttons = skin::media_page::kButtons;
    for (size_t i = 0; i < buttons.size(); ++i) {
      for (size_t j = i + 1; j < buttons.size(); ++j) {
        EXPECT_GE(StrongDifferences(Centre(media, buttons[i], 28), Centre(media, buttons[j], 28)), 12)
            << look << ": media pictures " << i << " and " << j;
      }
    }
    const QImage rate = LoadSkin(std::string("Rate_") + look + ".bmp");
    const auto& choices = skin::rate_dialog::kChoices;
    for (size_t i = 0; i < choices.size(); ++i) {
      for (size_t j = i + 1; j < choices.size(); ++j) {
        const Rect a = choices[i];
        const Rect b = choices[j];
        const int w = std::min(a.Width(), b.Width());
        const int h = std::min(a.Height(), b.Height());
        EXPECT_GE(StrongDifferences(rate.copy(a.left, a.top, w, h), rate.copy(b.left, b.top, w, h)), 12)
            << look << ": rate choices " << i << " and " << j;
      }
    }
  }
}

TEST(Skins, ProgressBarIsFilledOnlyInTheOverImage) {
  const QImage normal = LoadSkin("Progress_Normal.png");
  const QImage over = LoadSkin("Progress_Over.png");
  ASSERT_FALSE(normal.isNull() || over.isNull());
  const Rect bar = skin::progress_window::kBar;
  EXPECT_EQ(Compare(normal, over, bar).pixels, bar.Width() * bar.Height());
  EXPECT_EQ(FirstDifferenceOutside(normal, over, {bar}), "");
}

TEST(Skins, IconsAreSmallImagesWithTransparency) {
  struct Icon {
    const char* name;
    int size;
  };
  const Icon icons[] = {
      {"up_normal", skin::kListIconSize},
      {"up_select", skin::kListIconSize},
      {"down_normal", skin::kListIconSize},
      {"down_select", skin::kListIconSize},
      {"delay_normal", skin::kListIconSize},
      {"delay_select", skin::kListIconSize},
      {"menu_config", skin::tray_menu::kIconSize},
      {"menu_config_hot", skin::tray_menu::kIconSize},
      {"menu_exit", skin::tray_menu::kIconSize},
      {"menu_exit_hot", skin::tray_menu::kIconSize},
      {"app", 128},
      {"app_48", 48},
      {"app_32", 32},
      {"app_16", 16},
  };
  for (const Icon& icon : icons) {
    const QImage image(SkinPath(std::string("icon/") + icon.name + ".png"));
    ASSERT_FALSE(image.isNull()) << icon.name;
    EXPECT_EQ(image.width(), icon.size) << icon.name;
    EXPECT_EQ(image.height(), icon.size) << icon.name;
    EXPECT_TRUE(image.hasAlphaChannel()) << icon.name;
    int clear = 0, opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        clear += alpha == 0;
        opaque += alpha == 255;
      }
    }
    EXPECT_GT(opaque, 0) << icon.name;
    EXPECT_GT(clear, 0) << icon.name;
  }
  // Each pair of looks differs: a selected line and a highlighted menu item show their icon lit.
  for (const char* base : {"up", "down", "delay"}) {
    EXPECT_NE(QImage(SkinPath(std::string("icon/") + base + "_normal.png")),
              QImage(SkinPath(std::string("icon/") + base + "_select.png")))
        << base;
  }
  EXPECT_NE(QImage(SkinPath("icon/up_normal.png")), QImage(SkinPath("icon/down_normal.png")));
}

}  // namespace
}  // namespace j6
