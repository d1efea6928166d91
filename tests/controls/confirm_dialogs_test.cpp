// The rate and restore dialogs and the service's combination warning, driven through their widgets.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "config/controls/dlg_rate.h"
#include "config/controls/dlg_restore.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "platform/win/window_messages.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/scratch_dir.h"
#include "text/language_strings.h"

namespace j6 {
namespace {

namespace geo = skin::confirm_dialog;
using testing::Cut;
using testing::Grab;
using testing::PumpEvents;

const QSize kDialogSize(geo::kSize.width, geo::kSize.height);

class ConfirmDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exeDir = testing::ScratchExeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_EQ(LoadLanguageStrings(LanguageApp::kConfig, exeDir).fault, "");
    rate = testing::WriteTestSkins(exeDir, "Rate", kDialogSize);
    restore = testing::WriteTestSkins(exeDir, "Restore", kDialogSize);
  }

  static void Click(QWidget& button) { QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5)); }

  // Runs the dialog modally; a safety timer ends a run that nothing else ends.
  static int RunModal(QDialog& dialog) {
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(99); });
    return dialog.exec();
  }

  std::string exeDir;
  testing::TestSkins rate;
  testing::TestSkins restore;
};

// ---- the rate dialog
// ---------------------------------------------------------------------------------------

TEST_F(ConfirmDialogTest, RateShowsTheCurrentChoice) {
  struct Case {
    uint32_t rate;
    int on;
    uint32_t becomes;
  };
  for (const Case c : {Case{8, 0, 8}, Case{2, 1, 2}, Case{1, 2, 1}, Case{5, 0, 8}, Case{0, 0, 8}}) {
    CDlgRate dialog(exeDir, c.rate);
    ASSERT_TRUE(testing::ShowActive(dialog));
    EXPECT_EQ(dialog.Rate(), c.becomes) << c.rate;
    const QImage shown = Grab(dialog);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dialog.Choice(i).IsChecked(), i == c.on) << c.rate;
      EXPECT_TRUE(dialog.Choice(i).Caption().isEmpty());  // the skin tells them apart
      const QRect place = ToQRect(skin::rate_dialog::kChoices[static_cast<size_t>(i)]);
      EXPECT_EQ(Cut(shown, place), Cut(i == c.on ? rate.down : rate.normal, place))
          << c.rate << " choice " << i;
    }
  }
}

TEST_F(ConfirmDialogTest, RateFiveOpensOnTheFirstChoiceAndOkReturnsEight) {
  CDlgRate dialog(exeDir, 5);
  QTimer::singleShot(0, &dialog, [&] { Click(dialog.OkButton()); });
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenRate(), std::optional<uint32_t>(8));
}

TEST_F(ConfirmDialogTest, EachChoiceTurnsTheOthersOff) {
  CDlgRate dialog(exeDir, 8);
  ASSERT_TRUE(testing::ShowActive(dialog));
  const uint32_t codes[] = {8, 2, 1};
  for (const int pick : {2, 1, 0, 2}) {
    Click(dialog.Choice(pick));
    EXPECT_EQ(dialog.Rate(), codes[pick]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.Choice(i).IsChecked(), i == pick);
  }
  Click(dialog.OkButton());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ChosenRate(), std::optional<uint32_t>(1));
}

TEST_F(ConfirmDialogTest, PressingTheChoiceAlreadyOnRepaintsNothing) {
  CDlgRate dialog(exeDir, 2);
  ASSERT_TRUE(testing::ShowActive(dialog));
  PumpEvents();
  std::vector<testing::PaintCounter*> paints;  // owned by the buttons
  for (int i = 0; i < 3; ++i) paints.push_back(new testing::PaintCounter(dialog.Choice(i)));
  QTest::mouseMove(&dialog.Choice(1), QPoint(6, 6));
  QTest::mouseMove(&dialog.Choice(1), QPoint(5, 5));
  ASSERT_TRUE(dialog.Choice(1).IsPointerOver());
  QTest::mousePress(&dialog.Choice(1), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&dialog.Choice(1), Qt::LeftButton, {}, QPoint(5, 5));
  PumpEvents();
  EXPECT_EQ(dialog.Rate(), 2u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(paints[static_cast<size_t>(i)]->count, 0) << i;

  // A change repaints the two choices whose state changed, and not the third.
  Click(dialog.Choice(0));
  PumpEvents();
  EXPECT_GT(paints[0]->count, 0);
  EXPECT_GT(paints[1]->count, 0);
  EXPECT_EQ(paints[2]->count, 0);
}

TEST_F(ConfirmDialogTest, CancelAfterAChangeReturnsNothing) {
  for (const bool viaClose : {false, true}) {
    CDlgRate dialog(exeDir, 8);
    ASSERT_TRUE(testing::ShowActive(dialog));
    Click(dialog.Choice(2));
    Click(viaClose ? dialog.CloseButton() : dialog.CancelButton());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.ChosenRate(), std::nullopt);
    EXPECT_FALSE(dialog.isVisible());
  }
}

// ---- the restore dialog and the warning
// ----------------------------------------------------------------------

TEST_F(ConfirmDialogTest, RestoreAnswers) {
  struct Case {
    CGDIBitmapBtn& (CConfirmDialog::*button)();
    int result;
  };
  for (const Case c : {Case{&CConfirmDialog::OkButton, QDialog::Accepted},
                       Case{&CConfirmDialog::CancelButton, QDialog::Rejected},
                       Case{&CConfirmDialog::CloseButton, QDialog::Rejected}}) {
    CDlgRestore dialog(exeDir);
    QTimer::singleShot(0, &dialog, [&] { Click((dialog.*c.button)()); });
    EXPECT_EQ(RunModal(dialog), c.result);
  }
}

TEST_F(ConfirmDialogTest, LayoutSizeAndPlace) {
  CDlgRestore restoreDialog(exeDir);
  CDlgRate rateDialog(exeDir, 8);
  CCombWarnDlg warning(exeDir);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (CConfirmDialog* dialog :
       std::initializer_list<CConfirmDialog*>{&restoreDialog, &rateDialog, &warning}) {
    EXPECT_EQ(dialog->size(), kDialogSize);
    EXPECT_EQ(dialog->pos(), QPoint(area.left() + (area.width() - kDialogSize.width()) / 2,
                                    area.top() + (area.height() - kDialogSize.height()) / 2));
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->mask().isEmpty());  // a full rectangle
    EXPECT_EQ(dialog->CloseButton().geometry(), ToQRect(geo::kClose));
    EXPECT_EQ(dialog->OkButton().geometry(), ToQRect(geo::kOk));
    EXPECT_EQ(dialog->CancelButton().geometry(), ToQRect(geo::kCancel));
    EXPECT_EQ(dialog->OkButton().Caption(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->CancelButton().Caption(), QStringLiteral("Cancel"));
    EXPECT_TRUE(dialog->CloseButton().Caption().isEmpty());
    EXPECT_EQ(dialog->OkButton().Colours().normal, QColor(88, 95, 105));
    EXPECT_EQ(dialog->OkButton().Colours().over, QColor(143, 148, 167));
    EXPECT_EQ(dialog->OkButton().Colours().pressed, QColor(38, 29, 5));
  }
  // The desktop shows the dialogs' captions; the bus keeps the names other code finds them by.
  EXPECT_EQ(restoreDialog.windowTitle(), ToQString(LangText(LangKey::str_restore_title)));
  EXPECT_EQ(rateDialog.windowTitle(), ToQString(LangText(LangKey::str_rate_title)));
  EXPECT_EQ(warning.windowTitle(), ToQString(LangText(LangKey::str_tip)));
  EXPECT_EQ(FindWindow(u"5570K_CDlgRestore"), restoreDialog.Handle());
  EXPECT_EQ(FindWindow(u"5570K_CDlgRate"), rateDialog.Handle());
  EXPECT_EQ(FindWindow(u"CCombWarnDlg"), warning.Handle());
}

TEST_F(ConfirmDialogTest, TitleAndMessageAreDrawnInTheirPlaces) {
  struct Case {
    std::unique_ptr<CConfirmDialog> dialog;
    const QImage* background;
    QRect message;
  };
  Case cases[] = {
      {std::make_unique<CDlgRate>(exeDir, 8), &rate.normal, ToQRect(skin::rate_dialog::kMessageText)},
      {std::make_unique<CDlgRestore>(exeDir), &restore.normal, ToQRect(skin::restore_dialog::kMessageText)},
      {std::make_unique<CCombWarnDlg>(exeDir), &restore.normal, ToQRect(skin::restore_dialog::kMessageText)}};
  for (Case& c : cases) {
    ASSERT_TRUE(testing::ShowActive(*c.dialog));
    const QImage shown = Grab(*c.dialog);
    const QRect title = ToQRect(geo::kTitleText);
    const QRect titleInk = testing::InkBounds(Cut(shown, title), Cut(*c.background, title));
    ASSERT_FALSE(titleInk.isNull()) << c.dialog->windowTitle().toStdString();
    EXPECT_NEAR(titleInk.center().x(), title.width() / 2, 2);
    EXPECT_TRUE(testing::HasPixelNear(shown, title, QColor(88, 99, 105), 10));
    const QRect messageInk = testing::InkBounds(Cut(shown, c.message), Cut(*c.background, c.message));
    EXPECT_FALSE(messageInk.isNull()) << c.dialog->windowTitle().toStdString();
    // Nothing else is drawn outside the texts and the buttons.
    QImage outside = shown;
    QImage expected = c.background->convertToFormat(QImage::Format_RGB32);
    std::vector<QRect> drawn{title, c.message, ToQRect(geo::kOk), ToQRect(geo::kCancel),
                             ToQRect(geo::kClose)};
    for (const skin::Rect& choice : skin::rate_dialog::kChoices) drawn.push_back(ToQRect(choice));
    for (const QRect& r : drawn) {
      QPainter(&outside).fillRect(r, Qt::black);
      QPainter(&expected).fillRect(r, Qt::black);
    }
    EXPECT_EQ(outside, expected) << c.dialog->windowTitle().toStdString();
    c.dialog->close();
  }
}

TEST_F(ConfirmDialogTest, WarningHasTheServiceTexts) {
  CCombWarnDlg warning(exeDir);
  CDlgRestore restoreDialog(exeDir);
  ASSERT_TRUE(testing::ShowActive(warning));
  ASSERT_TRUE(testing::ShowActive(restoreDialog));
  // Same layout and skins, different texts.
  EXPECT_NE(Grab(warning), Grab(restoreDialog));
  const QRect ok = ToQRect(geo::kOk);
  EXPECT_EQ(Cut(Grab(warning), ok), Cut(Grab(restoreDialog), ok));
}

// ---- keys, moving, the bus --------------------------------------------------------------------------------

TEST_F(ConfirmDialogTest, EnterEscapeAndSpaceEndNeitherDialog) {
  // A plain dialog does end on Escape, so the keys below reach the dialogs as a user's would.
  QDialog plain;
  ASSERT_TRUE(testing::ShowActive(plain));
  QTest::keyClick(&plain, Qt::Key_Escape);
  ASSERT_FALSE(plain.isVisible());

  CDlgRate rateDialog(exeDir, 8);
  CDlgRestore restoreDialog(exeDir);
  CCombWarnDlg warning(exeDir);
  for (CConfirmDialog* dialog :
       std::initializer_list<CConfirmDialog*>{&rateDialog, &restoreDialog, &warning}) {
    ASSERT_TRUE(testing::ShowActive(*dialog));
    dialog->setResult(-1);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
      QTest::keyClick(dialog, key);
      QTest::keyClick(&dialog->OkButton(), key);
      QTest::keyClick(&dialog->CancelButton(), key);
    }
    PumpEvents();
    EXPECT_TRUE(dialog->isVisible()) << dialog->windowTitle().toStdString();
    EXPECT_EQ(dialog->result(), -1);
    dialog->close();
  }
  EXPECT_EQ(rateDialog.Rate(), 8u);
}

TEST_F(ConfirmDialogTest, KeysStaySwallowedInAModalRun) {
  CDlgRestore dialog(exeDir);
  QTimer::singleShot(0, &dialog, [&] {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) QTest::keyClick(&dialog, key);
    QTimer::singleShot(0, &dialog, [&] { Click(dialog.CancelButton()); });
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);  // by Cancel, not by a key or the safety timer
  EXPECT_FALSE(dialog.result() == 99);
}

TEST_F(ConfirmDialogTest, ConfigurationDialogsCannotBeMoved) {
  CDlgRate rateDialog(exeDir, 8);
  CDlgRestore restoreDialog(exeDir);
  for (CConfirmDialog* dialog : std::initializer_list<CConfirmDialog*>{&rateDialog, &restoreDialog}) {
    ASSERT_TRUE(testing::ShowActive(*dialog));
    const QPoint start = dialog->pos();
    QTest::mousePress(dialog, Qt::LeftButton, {}, QPoint(60, 40));
    QTest::mouseMove(dialog, QPoint(110, 90));
    QTest::mouseRelease(dialog, Qt::LeftButton, {}, QPoint(110, 90));
    PumpEvents();
    EXPECT_EQ(dialog->pos(), start);
    dialog->close();
  }
}

TEST_F(ConfirmDialogTest, WarningMovesByAPressOnItsSurface) {
  CCombWarnDlg warning(exeDir);
  ASSERT_TRUE(testing::ShowActive(warning));
  const QPoint start = warning.pos();
  QTest::mousePress(&warning, Qt::LeftButton, {}, QPoint(60, 40));
  QTest::mouseMove(&warning, QPoint(90, 80));
  ASSERT_TRUE(testing::PumpUntil([&] { return warning.pos() == start + QPoint(30, 40); }))
      << warning.pos().x() << "," << warning.pos().y();
  QTest::mouseRelease(&warning, Qt::LeftButton, {}, QPoint(60, 40));
  // After the release the pointer's moves leave it where it is.
  QTest::mouseMove(&warning, QPoint(10, 10));
  PumpEvents();
  EXPECT_EQ(warning.pos(), start + QPoint(30, 40));
  // A press on a button is the button's, not a move.
  QTest::mousePress(&warning.OkButton(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(&warning.OkButton(), QPoint(40, 30));
  QTest::mouseRelease(&warning.OkButton(), Qt::LeftButton, {}, QPoint(40, 30));
  PumpEvents();
  EXPECT_EQ(warning.pos(), start + QPoint(30, 40));
}

TEST_F(ConfirmDialogTest, WarningComesToTheFront) {
  QWidget other;
  other.resize(300, 200);
  ASSERT_TRUE(testing::ShowActive(other));
  CCombWarnDlg warning(exeDir);
  EXPECT_TRUE(warning.windowFlags() & Qt::WindowStaysOnTopHint);
  warning.show();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&warning));
}

TEST_F(ConfirmDialogTest, WmCloseThroughTheBusEndsEachDialogAsCancel) {
  const auto closedByBus = [](CConfirmDialog& dialog, std::u16string_view title) {
    const WindowHandle handle = FindWindow(title);
    EXPECT_EQ(handle, dialog.Handle());
    QTimer::singleShot(0, &dialog, [handle] { EXPECT_TRUE(PostMessage(handle, kWmClose, 0, 0)); });
    return RunModal(dialog);
  };
  CDlgRate rateDialog(exeDir, 8);
  QTimer::singleShot(0, &rateDialog, [&] { Click(rateDialog.Choice(1)); });
  EXPECT_EQ(closedByBus(rateDialog, u"5570K_CDlgRate"), QDialog::Rejected);
  EXPECT_EQ(rateDialog.ChosenRate(), std::nullopt);
  CDlgRestore restoreDialog(exeDir);
  EXPECT_EQ(closedByBus(restoreDialog, u"5570K_CDlgRestore"), QDialog::Rejected);
  CCombWarnDlg warning(exeDir);
  EXPECT_EQ(closedByBus(warning, u"CCombWarnDlg"), QDialog::Rejected);
}

TEST_F(ConfirmDialogTest, DialogGoneFromTheBusWhenDestroyed) {
  {
    CDlgRate dialog(exeDir, 8);
    EXPECT_NE(FindWindow(u"5570K_CDlgRate"), 0u);
  }
  EXPECT_EQ(FindWindow(u"5570K_CDlgRate"), 0u);
}

// ---- without skins
// ------------------------------------------------------------------------------------------

TEST_F(ConfirmDialogTest, MissingSkinsLeaveAUsablePlainWindowOfItsNominalSize) {
  const std::string bare = testing::ScratchExeDir("no-skins");
  CDlgRate dialog(bare, 2);
  EXPECT_EQ(dialog.size(), kDialogSize);
  EXPECT_TRUE(dialog.mask().isEmpty());
  ASSERT_TRUE(testing::ShowActive(dialog));
  const QImage shown = Grab(dialog);
  EXPECT_EQ(shown.pixelColor(5, 60), MissingSkinColour());
  // Texts and captions are there; every button has an outline to be found by.
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kTitleText), QColor(88, 99, 105), 12));
  EXPECT_TRUE(
      testing::HasPixelNear(shown, ToQRect(geo::kOk).adjusted(8, 4, -5, -4), QColor(88, 95, 105), 12));
  const QRect close = ToQRect(geo::kClose);
  EXPECT_NE(shown.pixelColor(close.topLeft()), MissingSkinColour());
  // With no skin to tell the choices apart, they say what they are; the one that is on looks pressed.
  EXPECT_EQ(dialog.Choice(0).Caption(), QStringLiteral("125 Hz"));
  EXPECT_EQ(dialog.Choice(1).Caption(), QStringLiteral("500 Hz"));
  EXPECT_EQ(dialog.Choice(2).Caption(), QStringLiteral("1000 Hz"));
  const QPoint inOn = ToQRect(skin::rate_dialog::kChoices[1]).topLeft() + QPoint(3, 3);
  const QPoint inOff = ToQRect(skin::rate_dialog::kChoices[0]).topLeft() + QPoint(3, 3);
  EXPECT_NE(shown.pixelColor(inOn), shown.pixelColor(inOff));
  Click(dialog.Choice(0));
  EXPECT_EQ(dialog.Rate(), 8u);
  Click(dialog.OkButton());
  EXPECT_EQ(dialog.ChosenRate(), std::optional<uint32_t>(8));
}

// ---- with the generated skins of the build ---------------------------------------------------------------

// The skins the build draws, beside the test programs; skipped while the build draws none.
TEST(GeneratedSkinsTest, FitTheConfirmationDialogs) {
  const char* bin = std::getenv("J6_BIN_DIR");
  if (bin == nullptr || !std::filesystem::exists(std::string(bin) + "/skins/Rate_Normal.bmp")) {
    GTEST_SKIP() << "no generated skins in the bin folder";
  }
  const std::string exeDir = std::string(bin) + "/";
  ASSERT_EQ(LoadLanguageStrings(LanguageApp::kConfig, exeDir).fault, "");
  CDlgRate rateDialog(exeDir, 8);
  CDlgRestore restoreDialog(exeDir);
  for (CConfirmDialog* dialog : std::initializer_list<CConfirmDialog*>{&rateDialog, &restoreDialog}) {
    EXPECT_EQ(dialog->size(), kDialogSize);
    EXPECT_TRUE(dialog->mask().isEmpty());
    const SkinSet& skins = dialog->Skins();
    for (const skin::Rect& r : {geo::kClose, geo::kOk, geo::kCancel}) {
      EXPECT_NE(Cut(skins.over, ToQRect(r)), Cut(skins.normal, ToQRect(r)));
      EXPECT_NE(Cut(skins.down, ToQRect(r)), Cut(skins.normal, ToQRect(r)));
    }
  }
  // Only the skin tells the three choices apart.
  const SkinSet& skins = rateDialog.Skins();
  const auto& choices = skin::rate_dialog::kChoices;
  const QSize common(std::min({choices[0].Width(), choices[1].Width(), choices[2].Width()}),
                     std::min({choices[0].Height(), choices[1].Height(), choices[2].Height()}));
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = i + 1; j < 3; ++j) {
      EXPECT_NE(Cut(skins.normal, QRect(ToQRect(choices[i]).topLeft(), common)),
                Cut(skins.normal, QRect(ToQRect(choices[j]).topLeft(), common)))
          << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace j6
