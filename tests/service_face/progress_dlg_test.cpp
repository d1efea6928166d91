// The progress window and its bar: the fill, the range, the drag, the title others find it by, and a
// close request that arrives while the apply still holds the window.
#include "service/face/progress_dlg.h"

#include <QScreen>
#include <QTest>

#include <filesystem>

#include "config/controls/skin_text.h"
#include "face_fixture.h"
#include "service/face/qt_progress_display.h"
#include "service/task_messages.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;
using testing::FaceTest;
using testing::GrabImage;
using testing::PumpUntil;

const QColor kEmptyColour(40, 60, 80);
const QColor kFilledColour(230, 120, 20);

class ProgressTest : public FaceTest {
 protected:
  // Plain skins of one colour each, so every filled pixel can be counted.
  void WriteProgressSkins() {
    std::filesystem::create_directories(exeDir + "skins");
    for (auto [name, colour] :
         {std::pair{"Progress_Normal.png", kEmptyColour}, {"Progress_Over.png", kFilledColour}}) {
      QImage image(360, 130, QImage::Format_RGB32);
      image.fill(colour);
      ASSERT_TRUE(image.save(QString::fromStdString(exeDir + "skins/" + name), "PNG"));
    }
  }

  // Filled pixels on the bar's middle row, in the window's coordinates.
  static int FilledPixels(QWidget& window) {
    const QImage image = GrabImage(window);
    const skin::Rect bar = skin::progress_window::kBar;
    int count = 0;
    for (int x = bar.left; x < bar.right; ++x) count += image.pixelColor(x, bar.top + 5) == kFilledColour;
    return count;
  }
};

TEST_F(ProgressTest, TheBarFillsItsShareAndShowsPositionsOutsideTheRangeEmpty) {
  WriteProgressSkins();
  CProgressDlg dialog(exeDir);
  EXPECT_EQ(dialog.size(), QSize(360, 130));
  EXPECT_EQ(dialog.Bar().geometry(), QRect(37, 85, 261, 11));
  EXPECT_EQ(dialog.Bar().Id(), 0x801);
  // Found on the bus by its title; the desktop shows the user's words.
  EXPECT_NE(FindWindow(kProgressWindowTitle), 0u);
  EXPECT_EQ(dialog.windowTitle(), ToQString(LangText(LangKey::str_update_tip)));
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(dialog.windowType(), Qt::Tool);
  EXPECT_EQ(FilledPixels(dialog), 0);

  struct Case {
    int pos;
    int filled;
  };
  for (const Case& c : {Case{40, 104}, Case{100, 261}, Case{10, 26}, Case{150, 0}, Case{-1, 0}, Case{0, 0}}) {
    dialog.SetPos(c.pos);
    EXPECT_EQ(FilledPixels(dialog), c.filled) << "at " << c.pos;
  }
  // Outside the range the bar stands at the range's start.
  dialog.SetPos(150);
  EXPECT_EQ(dialog.Bar().GetPos(), 0);
}

// What the window has handed to the screen, without an event loop between the move and the look: the
// apply sleeps right after each move.
TEST_F(ProgressTest, EachMoveReachesTheScreenBeforeTheThreadGoesOn) {
  WriteProgressSkins();
  CProgressDlg dialog(exeDir);
  dialog.ShowInFront();
  const auto onScreen = [&] {
    const QImage image =
        dialog.screen()->grabWindow(dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const skin::Rect bar = skin::progress_window::kBar;
    int count = 0;
    for (int x = bar.left; x < bar.right; ++x) count += image.pixelColor(x, bar.top + 5) == kFilledColour;
    return count;
  };
  EXPECT_EQ(onScreen(), 0);
  for (auto [pos, filled] : {std::pair{10, 26}, {40, 104}, {60, 156}, {80, 208}, {100, 261}}) {
    dialog.SetPos(pos);
    EXPECT_EQ(onScreen(), filled) << "at " << pos;
  }
}

TEST_F(ProgressTest, AnEmptyRangeOrMissingSkinsDrawNothingFilled) {
  CProgressDlg plain(exeDir);  // no skins in this folder
  EXPECT_EQ(plain.size(), QSize(360, 130));
  plain.SetPos(50);
  EXPECT_FALSE(GrabImage(plain).isNull());

  WriteProgressSkins();
  CProgressDlg dialog(exeDir);
  dialog.Bar().SetRange(5, 5);
  dialog.SetPos(5);
  EXPECT_EQ(FilledPixels(dialog), 0);
  dialog.Bar().SetRange(10, 0);
  dialog.SetPos(5);
  EXPECT_EQ(FilledPixels(dialog), 0);
}

TEST_F(ProgressTest, DraggingPostsTheReachedPositionOnlyWhenNotReadOnly) {
  std::vector<std::pair<uint64_t, int64_t>> posted;
  MessageWindow parentWindow(u"progress test parent", [&](uint32_t msg, uint64_t wParam, int64_t lParam) {
    if (msg == kMsgProgressDragged) posted.emplace_back(wParam, lParam);
    return int64_t{0};
  });
  QWidget parent;
  parent.resize(360, 130);
  CPngHProgressBar bar(&parent, parentWindow.Handle(), skin::progress_window::kBar, 0x801);
  bar.SetRange(0, 100);
  parent.show();

  const auto drag = [&](int toX) {
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&bar, QPoint(toX / 2, 5));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(toX, 5));
    QCoreApplication::sendPostedEvents();
  };

  bar.SetReadOnly(true);
  drag(130);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(bar.GetPos(), 0);

  bar.SetReadOnly(false);
  drag(130);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::pair<uint64_t, int64_t>{100 * 130 / 261, 0x801}));
  EXPECT_EQ(bar.GetPos(), 49);
  EXPECT_FALSE(bar.IsDragging());

  // Past the end the position stops at the range's end; a drag that is not enabled does nothing.
  drag(400);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].first, 100u);
  bar.EnableDrag(false);
  drag(20);
  EXPECT_EQ(posted.size(), 2u);
}

TEST_F(ProgressTest, AnApplyShowsTheWindowByItsTitleThroughEveryPositionAndEndsIt) {
  CQtProgressDisplay display(exeDir);
  struct Seen {
    bool found;
    bool visible;
  };
  std::vector<Seen> seen;
  pause.onPause = [&](std::chrono::milliseconds) {
    QWidget* window = testing::TopLevelOf<CProgressDlg>();
    seen.push_back({FindWindow(kProgressWindowTitle) != 0, window != nullptr && window->isVisible()});
  };
  CreateTask(&display);
  opener.SetPresent(false);
  EXPECT_EQ(SendMessage(task->Handle(), kMsgApplySettings, 0, 0), 1);
  ASSERT_EQ(seen.size(), 4u);  // after 10, 40, 60 and 100
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.found);
    EXPECT_TRUE(s.visible);
  }
  EXPECT_EQ(FindWindow(kProgressWindowTitle), 0u);
  EXPECT_EQ(testing::TopLevelOf<CProgressDlg>(), nullptr);
}

TEST_F(ProgressTest, ACloseRequestDuringTheApplyOnlyHidesTheWindowAndTheApplyGoesOn) {
  WriteProgressSkins();
  CQtProgressDisplay display(exeDir);
  int pauses = 0;
  bool hiddenAfterClose = false;
  pause.onPause = [&](std::chrono::milliseconds) {
    if (++pauses != 2) return;
    // At 40: someone closes the window; the bus delivers it while the apply waits.
    ASSERT_TRUE(PostMessage(FindWindow(kProgressWindowTitle), kWmClose, 0, 0));
    QWidget* window = testing::TopLevelOf<CProgressDlg>();
    ASSERT_NE(window, nullptr);
    hiddenAfterClose = PumpUntil([&] { return !window->isVisible(); }, 2s);
  };
  CreateTask(&display);
  EXPECT_EQ(SendMessage(task->Handle(), kMsgApplySettings, 0, 0), 1);
  EXPECT_TRUE(hiddenAfterClose);
  EXPECT_EQ(pauses, 4);
  EXPECT_EQ(FindWindow(kProgressWindowTitle), 0u);
}

}  // namespace
}  // namespace j6
