// What every skinned window shares: outline, size, swallowed keys and moving by its surface.
#include "config/controls/skinned_window.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include "config/controls/skin_image.h"
#include "config/controls/swallow_keys.h"
#include "config/controls/window_drag.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/scratch_dir.h"

namespace j6 {
namespace {

class ShapedWindow final : public CSkinnedDialog {
 public:
  ShapedWindow(const std::string& exeDir, bool withMask) : CSkinnedDialog(exeDir, u"Test_ShapedWindow") {
    LoadSkins("Shaped", {120, 80}, SkinKind::kWithAlternates, withMask);
  }
};

std::string ExeDirWithShapedSkin(const std::string& name, const QImage& normal) {
  const std::string exeDir = testing::ScratchExeDir(name);
  testing::WriteTestSkins(exeDir, "Shaped", normal.size(), true);
  normal.save(QString::fromStdString(SkinDir(exeDir) + "Shaped_Normal.bmp"), "BMP");
  return exeDir;
}

TEST(SkinnedWindowTest, OutlineComesFromTheKeyColourOfTheNormalImage) {
  QImage normal = testing::MakeTestSkins(QSize(200, 100)).normal;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      // A rounded window: the corners are outside.
      const int dx = std::max({0, 20 - x, x - 179});
      const int dy = std::max({0, 20 - y, y - 79});
      if (dx * dx + dy * dy > 400) normal.setPixel(x, y, qRgb(215, 0, 255));
    }
  }
  const std::string exeDir = ExeDirWithShapedSkin("shaped", normal);
  ShapedWindow window(exeDir, true);
  EXPECT_EQ(window.size(), QSize(200, 100));  // the image's size, not the nominal one
  const auto outline = RegionFromBitmap(LoadImageFile(SkinDir(exeDir) + "Shaped_Normal.bmp"));
  ASSERT_TRUE(outline.has_value());
  EXPECT_TRUE(window.mask().xored(*outline).isEmpty());
  EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(window.mask().contains(QPoint(100, 50)));
  EXPECT_FALSE(window.Skins().normal2.isNull());
  EXPECT_FALSE(window.Skins().down2.isNull());

  ShapedWindow square(exeDir, false);
  EXPECT_TRUE(square.mask().isEmpty());
}

TEST(SkinnedWindowTest, ImageAllInTheKeyColourLeavesTheWindowSquare) {
  QImage normal(150, 90, QImage::Format_RGB32);
  normal.fill(qRgb(215, 0, 255));
  ShapedWindow window(ExeDirWithShapedSkin("all-key", normal), true);
  EXPECT_EQ(window.size(), QSize(150, 90));
  EXPECT_TRUE(window.mask().isEmpty());
}

TEST(SkinnedWindowTest, MissingImageKeepsTheNominalSizeAndNoOutline) {
  ShapedWindow window(testing::ScratchExeDir("shapeless"), true);
  EXPECT_EQ(window.size(), QSize(120, 80));
  EXPECT_TRUE(window.mask().isEmpty());
  ASSERT_TRUE(testing::ShowActive(window));
  EXPECT_EQ(testing::Grab(window).pixelColor(60, 40), MissingSkinColour());
}

TEST(SwallowConfirmKeysTest, KeysNeverReachTheWindowItsControlsOrShortcuts) {
  QDialog dialog;
  auto* button = new QPushButton(QStringLiteral("Default"), &dialog);
  button->setDefault(true);
  SwallowConfirmKeys::Install(dialog);
  // Added after the filter: watched all the same, with what it holds.
  auto* box = new QWidget(&dialog);
  auto* edit = new QLineEdit(box);
  edit->setGeometry(0, 40, 100, 20);
  int shortcuts = 0;
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &dialog);
  QObject::connect(escape, &QShortcut::activated, [&] { ++shortcuts; });
  QSignalSpy clicks(button, &QPushButton::clicked);

  ASSERT_TRUE(testing::ShowActive(dialog));
  dialog.setResult(-1);
  for (QWidget* target : std::initializer_list<QWidget*>{&dialog, button, edit}) {
    target->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
      QTest::keyClick(target, key);
    }
  }
  QTest::keyClicks(edit, QStringLiteral("a b"));
  testing::PumpEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), -1);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(shortcuts, 0);
  EXPECT_EQ(edit->text(), QStringLiteral("ab"));  // other keys pass
}

TEST(WindowDragTest, PressOnTheSurfaceMovesTheWindowAndTellsWhenTheMoveEnded) {
  QWidget window;
  window.resize(200, 120);
  window.move(100, 100);
  auto* child = new QPushButton(QStringLiteral("child"), &window);
  child->setGeometry(150, 80, 40, 30);
  int ended = 0;
  new WindowDrag(window, [&] { ++ended; });
  ASSERT_TRUE(testing::ShowActive(window));
  const QPoint start = window.pos();

  QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(&window, QPoint(45, 30));
  ASSERT_TRUE(testing::PumpUntil([&] { return window.pos() == start + QPoint(25, 10); }));
  EXPECT_EQ(ended, 0);
  QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(ended, 1);

  // A click without a move is no move; a press on a child is the child's.
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mousePress(child, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(child, QPoint(30, 30));
  QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(30, 30));
  testing::PumpEvents();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(window.pos(), start + QPoint(25, 10));
}

}  // namespace
}  // namespace j6
