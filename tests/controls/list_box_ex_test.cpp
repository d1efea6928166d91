// CListBoxEx through real clicks and keys: user selections are reported, selections by code are not; the
// in-place editor commits on Enter and on focus loss and cancels on Escape; icons stand at their place.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "config/controls/list_box_ex.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/scratch_dir.h"

namespace j6 {
namespace {

using Message = std::tuple<uint32_t, uint64_t, int64_t>;

class ListBoxExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exeDir = testing::ScratchExeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    list = std::make_unique<CListBoxEx>(10001, exeDir, &window);
    list->setGeometry(0, 0, 120, 120);
    list->SetItemHeight(16);
    list->SetColours({QColor(88, 95, 105), QColor(235, 85, 19), QColor(26, 18, 18), QColor(21, 24, 29)});
    QObject::connect(list.get(), &CListBoxEx::ParentMessage,
                     [this](uint32_t msg, uint64_t w, int64_t l) { messages.emplace_back(msg, w, l); });
    window.resize(140, 140);
    ASSERT_TRUE(testing::ShowActive(window));
  }

  void ClickLine(int index) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
  }
  void DoubleClickLine(int index) {
    const QPoint at = list->visualItemRect(list->item(index)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  std::string exeDir;
  QWidget window;
  std::unique_ptr<CListBoxEx> list;
  std::vector<Message> messages;
};

TEST_F(ListBoxExTest, OnlyTheUsersSelectionIsReported) {
  list->AddItem(ListItemKind::kText, "one");
  list->AddItem(ListItemKind::kText, "two");
  list->AddItem(ListItemKind::kText, "three");
  EXPECT_EQ(list->GetCurSel(), 2) << "adding selects the new line";
  list->SetCurSel(0);
  list->SetCurSel(-1);
  EXPECT_EQ(list->GetCurSel(), -1);
  testing::PumpEvents();
  EXPECT_TRUE(messages.empty());

  ClickLine(1);
  EXPECT_TRUE(messages.empty()) << "posted, not sent";
  ASSERT_TRUE(testing::PumpUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<Message>{{kListSelChangedMessage, 10001, 0}}));
  EXPECT_EQ(list->GetCurSel(), 1);
}

TEST_F(ListBoxExTest, InPlaceEditorOnlyWhenEditable) {
  list->AddItem(ListItemKind::kText, "Macro 1");
  DoubleClickLine(0);
  EXPECT_EQ(list->InPlaceEditor(), nullptr);

  list->SetEditable(true);
  DoubleClickLine(0);
  QLineEdit* editor = list->InPlaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Macro 1");
  EXPECT_EQ(editor->selectedText(), "Macro 1");
  EXPECT_EQ(editor->geometry(), list->visualItemRect(list->item(0)));
  EXPECT_TRUE(testing::PumpUntil([&] { return editor->hasFocus(); }));
}

TEST_F(ListBoxExTest, EnterAndFocusLossCommitEscapeCancels) {
  list->SetEditable(true);
  list->AddItem(ListItemKind::kText, "first");
  list->AddItem(ListItemKind::kText, "second");
  testing::PumpEvents();

  // Enter: the text is taken, the line selected, 0x464 posted with its index. At most ten characters.
  DoubleClickLine(1);
  ASSERT_NE(list->InPlaceEditor(), nullptr);
  QTest::keyClicks(list->InPlaceEditor(), "a long new name");
  QTest::keyClick(list->InPlaceEditor(), Qt::Key_Return);
  EXPECT_EQ(list->InPlaceEditor(), nullptr);
  EXPECT_EQ(list->ItemText(1), "a long new");
  EXPECT_EQ(list->GetCurSel(), 1);
  messages.clear();
  ASSERT_TRUE(testing::PumpUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), Message(kListItemEditedMessage, 10001, 1));

  // Escape: the line keeps its text and is selected again; nothing is posted.
  DoubleClickLine(0);
  ASSERT_NE(list->InPlaceEditor(), nullptr);
  QTest::keyClicks(list->InPlaceEditor(), "zzz");
  list->SetCurSel(-1);
  QTest::keyClick(list->InPlaceEditor(), Qt::Key_Escape);
  EXPECT_EQ(list->InPlaceEditor(), nullptr);
  EXPECT_EQ(list->ItemText(0), "first");
  EXPECT_EQ(list->GetCurSel(), 0);
  testing::PumpEvents();
  messages.clear();
  testing::PumpEvents();
  EXPECT_TRUE(messages.empty());

  // Focus loss commits like Enter.
  QLineEdit other(&window);
  other.setGeometry(0, 125, 50, 14);
  other.show();
  DoubleClickLine(0);
  ASSERT_NE(list->InPlaceEditor(), nullptr);
  ASSERT_TRUE(testing::PumpUntil([&] { return list->InPlaceEditor()->hasFocus(); }));
  QTest::keyClicks(list->InPlaceEditor(), "x");
  other.setFocus();
  EXPECT_EQ(list->InPlaceEditor(), nullptr);
  EXPECT_EQ(list->ItemText(0), "x");
  ASSERT_TRUE(testing::PumpUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), Message(kListItemEditedMessage, 10001, 0));
}

TEST_F(ListBoxExTest, TheTenCharacterLimitHoldsForWhatIsTyped) {
  list->SetEditable(true);
  list->AddItem(ListItemKind::kText, "Combination 8");
  const auto open = [&] {
    DoubleClickLine(0);
    EXPECT_NE(list->InPlaceEditor(), nullptr);
    EXPECT_TRUE(testing::PumpUntil([&] { return list->InPlaceEditor()->hasFocus(); }));
    return list->InPlaceEditor();
  };
  // Shown whole and kept when left with Tab untouched.
  QLineEdit* editor = open();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Combination 8");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(list->InPlaceEditor(), nullptr);
  EXPECT_EQ(list->ItemText(0), "Combination 8");

  // A name above the limit takes no more characters, even once shortened.
  editor = open();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClicks(editor, "9");
  EXPECT_EQ(editor->text(), "Combination 8");
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClicks(editor, "xy");
  EXPECT_EQ(editor->text(), "Combination ");
  // Typed over the whole name: ten characters at most.
  editor->selectAll();
  QTest::keyClicks(editor, "ABCDEFGHIJKL");
  EXPECT_EQ(editor->text(), "ABCDEFGHIJ");
  list->CommitEdit();
  EXPECT_EQ(list->ItemText(0), "ABCDEFGHIJ");
}

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two.
double Luminance(const QColor& colour) {
  const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(ListBoxExTest, TheEditorsTextIsReadableOnItsBackground) {
  list->SetEditable(true);
  list->AddItem(ListItemKind::kText, "WWWW");
  DoubleClickLine(0);
  QLineEdit* editor = list->InPlaceEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(testing::PumpUntil([&] { return editor->hasFocus(); }));
  for (const bool selected : {false, true}) {
    if (selected) {
      editor->selectAll();
    } else {
      editor->deselect();
    }
    // Inside the frame and over the text only (the frame's own lines may stand out): the background is
    // the colour at the left edge, before the text starts; the text is what stands out most from it.
    const QImage shot = editor->grab().toImage();
    const int textEnd = std::min(shot.width() / 2, QFontMetrics(editor->font()).horizontalAdvance("WWWW"));
    const int middle = shot.height() / 2;
    const QColor back = shot.pixelColor(3, middle);
    double best = 1.0;
    for (int y = 3; y < shot.height() - 3; ++y) {
      for (int x = 3; x < textEnd; ++x) best = std::max(best, Contrast(shot.pixelColor(x, y), back));
    }
    EXPECT_GE(best, 4.5) << "selected " << selected << ", background " << back.name().toStdString();
  }
}

TEST_F(ListBoxExTest, AddingDiscardsAnOpenEditor) {
  list->SetEditable(true);
  list->AddItem(ListItemKind::kText, "keep");
  DoubleClickLine(0);
  ASSERT_NE(list->InPlaceEditor(), nullptr);
  QTest::keyClicks(list->InPlaceEditor(), "lost");
  list->AddItem(ListItemKind::kText, "next");
  EXPECT_EQ(list->InPlaceEditor(), nullptr);
  EXPECT_EQ(list->ItemText(0), "keep");
  testing::PumpEvents();
  for (const Message& m : messages) EXPECT_NE(std::get<0>(m), kListItemEditedMessage);
}

TEST_F(ListBoxExTest, LinesAreDrawnWithTheirKindsIconAndColours) {
  // Icons of a solid colour each, so the grab shows which one stands where.
  const std::string icons = exeDir + "skins/icon/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(icons)));
  const std::vector<std::pair<const char*, QColor>> files{
      {"up_normal.png", Qt::green},     {"up_select.png", Qt::darkGreen},
      {"down_normal.png", Qt::blue},    {"down_select.png", Qt::darkBlue},
      {"delay_normal.png", Qt::yellow}, {"delay_select.png", Qt::darkYellow}};
  for (const auto& [name, colour] : files) {
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(colour);
    ASSERT_TRUE(icon.save(QString::fromStdString(icons + name)));
  }
  CListBoxEx drawn(10002, exeDir, &window);
  drawn.setGeometry(0, 0, 120, 120);
  drawn.SetItemHeight(16);
  drawn.SetColours(list->Colours());
  drawn.AddItem(ListItemKind::kKeyDown, "A");
  drawn.AddItem(ListItemKind::kDelay, "120 ms");
  drawn.AddItem(ListItemKind::kKeyUp, "A");
  drawn.AddItem(ListItemKind::kText, "plain");
  drawn.SetCurSel(2);
  drawn.show();
  testing::PumpEvents();
  const QImage shot = testing::Grab(*drawn.viewport());
  const auto line = [&](int i) { return drawn.visualItemRect(drawn.item(i)); };
  // Icons at x 5, the line's top, 16 x 16, the scaled picture of the kind (selected look on line 2).
  EXPECT_EQ(QColor(shot.pixel(line(0).left() + 5, line(0).top())), QColor(Qt::blue));
  EXPECT_EQ(QColor(shot.pixel(line(0).left() + 20, line(0).top() + 15)), QColor(Qt::blue));
  EXPECT_EQ(QColor(shot.pixel(line(0).left() + 4, line(0).top() + 8)), QColor(21, 24, 29));
  EXPECT_EQ(QColor(shot.pixel(line(1).left() + 10, line(1).top() + 8)), QColor(Qt::yellow));
  EXPECT_EQ(QColor(shot.pixel(line(2).left() + 10, line(2).top() + 8)), QColor(Qt::darkGreen));
  EXPECT_EQ(QColor(shot.pixel(line(2).right() - 2, line(2).top() + 8)), QColor(26, 18, 18));
  EXPECT_TRUE(testing::HasPixelNear(shot, QRect(line(2).left() + 26, line(2).top(), 20, 16),
                                    QColor(235, 85, 19), 40));
  // A text line has no icon and starts at x 5.
  EXPECT_EQ(QColor(shot.pixel(line(3).left() + 10, line(3).top() + 1)), QColor(21, 24, 29));
  EXPECT_TRUE(
      testing::HasPixelNear(shot, QRect(line(3).left() + 5, line(3).top(), 10, 16), QColor(88, 95, 105), 40));
  // A disabled list shows the inactive border colour where no line is.
  drawn.setEnabled(false);
  testing::PumpEvents();
  const QImage off = testing::Grab(*drawn.viewport());
  EXPECT_EQ(QColor(off.pixel(60, 110)), QColor(180, 180, 180));
}

}  // namespace
}  // namespace j6
