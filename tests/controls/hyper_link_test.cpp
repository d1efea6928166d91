// The link control through a real widget: colours, size, underline, visited state and what happens when
// the target cannot be opened.
#include "config/controls/hyper_link.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/gui_test_support.h"

namespace j6 {
namespace {

using testing::Grab;
using testing::HasPixelNear;

struct LinkHost {
  LinkHost() {
    window.resize(400, 120);
    window.move(40, 40);
    link = new CHyperLink(launcher, messageBox, &window);
    link->move(20, 30);
    link->SetText(QStringLiteral("Forum"));
    link->SetLink(QStringLiteral("https://forum.example.org/j6"));
  }
  RecordingProgramLauncher launcher;
  RecordingMessageBox messageBox;
  QWidget window;
  CHyperLink* link = nullptr;

  bool Shows(const QColor& colour) { return HasPixelNear(Grab(*link), link->rect(), colour, 8); }
  void Hover() {
    QTest::mouseMove(&window, link->geometry().center() + QPoint(1, 0));
    QTest::mouseMove(&window, link->geometry().center());
  }
  void Leave() { QTest::mouseMove(&window, QPoint(380, 110)); }
};

TEST(HyperLinkTest, SizesItselfToItsTextKeepingItsAnchor) {
  LinkHost host;
  QFont underlined = host.link->font();
  underlined.setUnderline(true);
  const QFontMetrics metrics(underlined);
  const QSize textSize(metrics.horizontalAdvance(QStringLiteral("Forum")), metrics.height());
  EXPECT_EQ(host.link->geometry(), QRect(QPoint(20, 30), textSize));

  // Right-aligned and vertically centred: the right edge and the vertical centre stay.
  host.link->setGeometry(100, 20, 200, 40);
  host.link->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
  host.link->SetText(QStringLiteral("Users' forum"));
  const int width = metrics.horizontalAdvance(QStringLiteral("Users' forum"));
  EXPECT_EQ(host.link->geometry().right(), 299);
  EXPECT_EQ(host.link->width(), width);
  EXPECT_EQ(host.link->geometry().top(), 20 + (40 - metrics.height()) / 2);

  // Centred: the centre stays.
  host.link->setGeometry(100, 20, 200, 40);
  host.link->SetAlignment(Qt::AlignHCenter | Qt::AlignTop);
  host.link->SetLink(QStringLiteral("https://forum.example.org/"));
  EXPECT_EQ(host.link->geometry().left(), 100 + (200 - width) / 2);
  EXPECT_EQ(host.link->geometry().top(), 20);

  // Without auto size it keeps what it was given.
  host.link->SetAutoSize(false);
  host.link->setGeometry(5, 5, 300, 30);
  host.link->SetText(QStringLiteral("x"));
  EXPECT_EQ(host.link->geometry(), QRect(5, 5, 300, 30));
}

TEST(HyperLinkTest, TextAndTargetStandInForEachOther) {
  RecordingProgramLauncher launcher;
  RecordingMessageBox box;
  CHyperLink onlyText(launcher, box);
  onlyText.SetText(QStringLiteral("https://a.example/"));
  EXPECT_EQ(onlyText.Link(), QStringLiteral("https://a.example/"));
  CHyperLink onlyTarget(launcher, box);
  onlyTarget.SetLink(QStringLiteral("https://b.example/"));
  EXPECT_EQ(onlyTarget.Text(), QStringLiteral("https://b.example/"));
  EXPECT_EQ(onlyTarget.toolTip(), QStringLiteral("https://b.example/"));
}

TEST(HyperLinkTest, ColoursFollowHoverAndVisited) {
  LinkHost host;
  ASSERT_TRUE(testing::ShowActive(host.window));
  EXPECT_TRUE(host.Shows(QColor(0, 0, 238)));
  EXPECT_FALSE(host.link->CurrentFont().underline());

  host.Hover();
  EXPECT_TRUE(host.link->IsPointerOver());
  EXPECT_TRUE(host.Shows(QColor(255, 0, 0)));
  EXPECT_TRUE(host.link->CurrentFont().underline());  // underlined while the pointer is over it

  QTest::mouseClick(host.link, Qt::LeftButton, {}, host.link->rect().center());
  EXPECT_EQ(host.launcher.opened, (std::vector<std::string>{"https://forum.example.org/j6"}));
  EXPECT_TRUE(testing::PumpUntil([&] { return host.link->IsVisited(); }));
  EXPECT_TRUE(host.messageBox.shown.empty());

  host.Leave();
  EXPECT_FALSE(host.link->IsPointerOver());
  EXPECT_FALSE(host.link->CurrentFont().underline());
  EXPECT_TRUE(host.Shows(QColor(85, 26, 139)));
  EXPECT_FALSE(host.Shows(QColor(0, 0, 238)));

  // The owner's colours, as the main window sets them.
  host.link->SetColours(QColor(88, 95, 105), QColor(143, 148, 167), QColor(233, 85, 19));
  EXPECT_TRUE(host.Shows(QColor(143, 148, 167)));
}

TEST(HyperLinkTest, UnderlineModes) {
  LinkHost host;
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.link->SetUnderline(static_cast<int>(UnderlineMode::kNever));
  host.Hover();
  ASSERT_TRUE(host.link->IsPointerOver());
  EXPECT_FALSE(host.link->CurrentFont().underline());
  host.link->SetUnderline(static_cast<int>(UnderlineMode::kAlways));
  EXPECT_TRUE(host.link->CurrentFont().underline());
  host.Leave();
  EXPECT_TRUE(host.link->CurrentFont().underline());
  // Switching away from "always" on a shown link takes the underline off at once.
  host.link->SetUnderline(7);
  EXPECT_FALSE(host.link->CurrentFont().underline());
}

TEST(HyperLinkTest, TargetReachesTheOpenerAsOneArgument) {
  LinkHost host;
  ASSERT_TRUE(testing::ShowActive(host.window));
  const std::string target = R"(/tmp/help "quoted" & more; $(echo no).html)";
  host.link->SetLink(QString::fromStdString(target));
  QTest::mouseClick(host.link, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(host.launcher.opened, (std::vector<std::string>{target}));
}

TEST(HyperLinkTest, FailureWarnsWithTheReasonAndStaysNotVisited) {
  LinkHost host;
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.launcher.result = false;
  QTest::mouseClick(host.link, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(host.messageBox.shown.size(), 1u);
  EXPECT_EQ(host.messageBox.shown[0].text, u"Unable to open hyperlink:\n\nThe specified file was not found.");
  EXPECT_EQ(host.messageBox.shown[0].type & 0xF0, kMbIconWarning);
  EXPECT_FALSE(host.link->IsVisited());
  EXPECT_TRUE(host.Shows(QColor(0, 0, 238)));
}

// Starting the opener says nothing of whether it opened the link: its exit status does, and the window
// goes on meanwhile.
TEST(HyperLinkTest, AnOpenerThatFailsIsReportedWhenItEndsAndTheLinkStaysNotVisited) {
  LinkHost host;
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.launcher.holdOpeners = true;
  host.launcher.openerStatus = 4;
  QTest::mouseClick(host.link, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(host.launcher.opened.size(), 1u);
  testing::PumpEvents();
  EXPECT_TRUE(host.messageBox.shown.empty()) << "the click waited for the opener";
  EXPECT_FALSE(host.link->IsVisited());

  host.launcher.EndOpeners();
  ASSERT_TRUE(testing::PumpUntil([&] { return !host.messageBox.shown.empty(); }));
  ASSERT_EQ(host.messageBox.shown.size(), 1u);
  EXPECT_EQ(host.messageBox.shown[0].text.substr(0, 26), u"Unable to open hyperlink:\n");
  EXPECT_EQ(host.messageBox.shown[0].type & 0xF0, kMbIconWarning);
  EXPECT_FALSE(host.link->IsVisited());
  EXPECT_TRUE(host.Shows(QColor(0, 0, 238)));

  // An opener that ends after its link has gone tells nobody.
  host.launcher.holdOpeners = true;
  QTest::mouseClick(host.link, Qt::LeftButton, {}, QPoint(2, 2));
  delete host.link;
  host.launcher.EndOpeners();
  testing::PumpEvents();
  EXPECT_EQ(host.messageBox.shown.size(), 1u);
}

// The real launcher with an xdg-open that cannot open anything, as on a desktop without a browser.
TEST(HyperLinkTest, AFailingXdgOpenIsReportedThroughTheRealLauncher) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const std::string opener = bin.filePath(QStringLiteral("xdg-open")).toStdString();
  std::ofstream(opener) << "#!/bin/sh\nexit 3\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.path().toStdString() + ":" + oldPath).c_str(), 1);

  ProgramLauncher launcher;
  RecordingMessageBox box;
  QWidget window;
  auto* link = new CHyperLink(launcher, box, &window);
  link->SetText(QStringLiteral("Forum"));
  link->SetLink(QStringLiteral("https://forum.example.org/j6"));
  ASSERT_TRUE(testing::ShowActive(window));
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(testing::PumpUntil([&] { return !box.shown.empty(); }));
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(
      box.shown[0].text,
      u"Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
  EXPECT_FALSE(link->IsVisited());
}

TEST(HyperLinkTest, OpenerStatusesGiveTheirReasons) {
  EXPECT_EQ(LinkResultOfOpenerStatus(0), kLinkOpened);
  EXPECT_EQ(HyperlinkErrorText(LinkResultOfOpenerStatus(2)), u"The specified file was not found.");
  EXPECT_EQ(HyperlinkErrorText(LinkResultOfOpenerStatus(3)),
            u"There is no application associated\nwith the given filename extension.");
  for (const int status : {1, 4, -1}) EXPECT_LE(LinkResultOfOpenerStatus(status), 32) << status;
}

TEST(HyperLinkTest, TargetThatLooksLikeAnOptionIsRefused) {
  LinkHost host;
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.link->SetLink(QStringLiteral("--help"));
  QTest::mouseClick(host.link, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_TRUE(host.launcher.opened.empty());
  ASSERT_EQ(host.messageBox.shown.size(), 1u);
  EXPECT_FALSE(host.link->IsVisited());
}

TEST(HyperLinkTest, PressThatEndsOffTheLinkOpensNothing) {
  LinkHost host;
  ASSERT_TRUE(testing::ShowActive(host.window));
  QTest::mousePress(host.link, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseRelease(host.link, Qt::LeftButton, {}, QPoint(-30, 60));
  EXPECT_TRUE(host.launcher.opened.empty());
  EXPECT_TRUE(host.messageBox.shown.empty());
}

TEST(HyperLinkTest, ReasonTexts) {
  EXPECT_EQ(HyperlinkErrorText(0), u"The operating system is out\nof memory or resources.");
  EXPECT_EQ(HyperlinkErrorText(2), u"The specified file was not found.");
  EXPECT_EQ(HyperlinkErrorText(26), u"A sharing violation occurred. ");
  EXPECT_EQ(HyperlinkErrorText(31),
            u"There is no application associated\nwith the given filename extension.");
  EXPECT_EQ(HyperlinkErrorText(32), u"The specified dynamic-link library was not found.");
  EXPECT_EQ(HyperlinkErrorText(1), u"Unknown Error (1) occurred.");
  EXPECT_EQ(HyperlinkErrorText(-7), u"Unknown Error (-7) occurred.");
}

}  // namespace
}  // namespace j6
