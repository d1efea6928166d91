// The three skinned button classes through real widgets: what each shows in each state compared pixel for
// pixel with the cuts of its skins, the caption rules, and the notifications with their order.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "config/controls/bitmap_btn_ex.h"
#include "config/controls/bitmap_btn_ex_ex.h"
#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/skin_text.h"
#include "tests/support/gui_test_support.h"

namespace j6 {
namespace {

using testing::Cut;
using testing::Grab;
using testing::InkBounds;
using testing::PumpEvents;

const QRect kButtonRect(10, 10, 90, 26);  // a 90-pixel-wide button
const QPoint kInside(40, 12);
const QPoint kOutside(150, 60);  // in the window's coordinates

// A window with one button of class T on kButtonRect, its skins generated for the window's size.
template <typename T>
struct Host {
  Host() {
    window.resize(200, 100);
    window.move(50, 50);
    button = new T(&window);
    button->setGeometry(kButtonRect);
  }
  QWidget window;
  T* button = nullptr;
  testing::TestSkins skins = testing::MakeTestSkins(QSize(200, 100));
  // Five distinct sources for the six images of the ExEx and Ex classes; disabled has its own.
  QImage disabled = testing::MakeTestSkins(QSize(200, 100)).normal.mirrored(true, false);

  QImage Expected(const QImage& skin) const { return Cut(skin, kButtonRect); }
  QImage Shown() { return Grab(*button); }
  // A move to where the pointer already is would be no move at all; a step beside it first makes sure.
  void MoveTo(QPoint windowPos) {
    QTest::mouseMove(&window, windowPos + QPoint(1, 1));
    QTest::mouseMove(&window, windowPos);
  }
  QPoint InButton() const { return kInside; }
};

void SetGdiImages(Host<CGDIBitmapBtn>& host) {
  host.button->SetImages(host.skins.normal, host.skins.over, host.skins.down, host.disabled,
                         kButtonRect.left(), kButtonRect.top(), kButtonRect.right() + 1,
                         kButtonRect.bottom() + 1);
}

template <typename T>
void SetExImages(Host<T>& host) {
  const QRect r = kButtonRect;
  if constexpr (std::is_same_v<T, CBitmapBtnEx>) {
    host.button->SetImages(host.skins.normal, host.skins.normal2, host.skins.over, host.skins.down,
                           host.skins.down2, host.disabled, r.x(), r.y(), r.width(), r.height());
  } else {
    host.button->SetImages(host.skins.normal, host.skins.normal2, host.skins.over, host.skins.down,
                           host.skins.down2, host.disabled, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  }
}

// ---- CGDIBitmapBtn -------------------------------------------------------------------------------------

TEST(GdiBitmapBtnTest, ShowsTheCutOfEachSkinAsThePointerAndMouseGo) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  QSignalSpy commands(host.button, &CSkinButton::Command);

  EXPECT_EQ(host.Shown(), host.Expected(host.skins.normal));
  host.MoveTo(kButtonRect.topLeft() + kInside);
  EXPECT_TRUE(host.button->IsPointerOver());
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.over));

  QTest::mousePress(host.button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.down));
  EXPECT_EQ(commands.count(), 0);

  // Held and moved off: it lets go of its pressed look, and the release elsewhere still sends the command.
  QTest::mouseMove(host.button, kOutside - kButtonRect.topLeft());
  EXPECT_FALSE(host.button->IsPointerOver());
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.normal));
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kOutside - kButtonRect.topLeft());
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands.front().front().value<QWidget*>(), host.button);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.normal));

  host.button->setEnabled(false);
  EXPECT_EQ(host.Shown(), host.Expected(host.disabled));
}

TEST(GdiBitmapBtnTest, CheckedShowsPressedEvenUnderThePointer) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.button->SetChecked(true);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.down));
  host.MoveTo(kButtonRect.topLeft() + kInside);
  ASSERT_TRUE(host.button->IsPointerOver());
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.down));
}

TEST(GdiBitmapBtnTest, ToggleModeShowsOnlyCheckedDisabledAndNormal) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  host.button->SetToggleMode(true);
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.MoveTo(kButtonRect.topLeft() + kInside);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.normal));  // no over look
  QTest::mousePress(host.button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.normal));  // nor a pressed one
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kInside);
  host.button->SetChecked(true);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.down));
  host.button->setEnabled(false);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.down));  // checked comes before disabled here
  host.button->SetChecked(false);
  EXPECT_EQ(host.Shown(), host.Expected(host.disabled));
}

TEST(GdiBitmapBtnTest, NoHoverLookWhileTheButtonIsHeldElsewhere) {
  // A press that started elsewhere and is dragged over the button does not light it up.
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  QMouseEvent drag(QEvent::MouseMove, QPointF(kInside), host.button->mapToGlobal(QPointF(kInside)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(host.button, &drag);
  EXPECT_FALSE(host.button->IsPointerOver());
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.normal));
}

TEST(GdiBitmapBtnTest, SettingTheSameCheckedStateRepaintsNothing) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.button->SetChecked(true);
  PumpEvents();
  testing::PaintCounter paints(*host.button);
  host.button->SetChecked(true);
  PumpEvents();
  EXPECT_EQ(paints.count, 0);
  host.button->SetChecked(false);
  PumpEvents();
  EXPECT_EQ(paints.count, 1);
}

// ---- captions --------------------------------------------------------------------------------------------

// The caption's pixels: the button with the caption against the same button without it.
template <typename T>
QRect CaptionInk(Host<T>& host, const QString& caption) {
  host.button->SetCaption(QString());
  const QImage plain = host.Shown();
  host.button->SetCaption(caption);
  return InkBounds(host.Shown(), plain);
}

TEST(GdiBitmapBtnTest, CaptionIsCentredBetweenEightAndEightyFive) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  for (const QString& caption :
       {QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Apply all")}) {
    const QRect ink = CaptionInk(host, caption);
    ASSERT_FALSE(ink.isNull()) << caption.toStdString();
    const double centre = ink.left() + ink.width() / 2.0;
    EXPECT_NEAR(centre, (8 + 85) / 2.0, 1.5) << caption.toStdString();
    EXPECT_GE(ink.left(), 8);
    EXPECT_LE(ink.right(), 84);
    // One line whose top is half its height above the middle.
    const int textHeight = QFontMetrics(SkinTextFont()).height();
    EXPECT_GE(ink.top(), kButtonRect.height() / 2 - textHeight / 2);
    EXPECT_LE(ink.bottom(), kButtonRect.height() / 2 - textHeight / 2 + textHeight);
  }
}

TEST(GdiBitmapBtnTest, LongCaptionEndsInAnEllipsisInsideItsSpace) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  const QString caption = QStringLiteral("Restore every default assignment now");
  const QRect ink = CaptionInk(host, caption);
  ASSERT_FALSE(ink.isNull());
  EXPECT_GE(ink.left(), 8);
  EXPECT_LE(ink.right(), 84);
  // The text reaches close to both ends of its space: it was cut, not shrunk.
  EXPECT_LE(ink.left(), 12);
  EXPECT_GE(ink.right(), 76);
  // The last columns hold the ellipsis: three dots on the baseline, nothing above them.
  const QImage plainCaption = [&] {
    host.button->SetCaption(QString());
    return host.Shown();
  }();
  host.button->SetCaption(caption);
  const QRect tail = InkBounds(Cut(host.Shown(), QRect(ink.right() - 3, 0, 4, kButtonRect.height())),
                               Cut(plainCaption, QRect(ink.right() - 3, 0, 4, kButtonRect.height())));
  EXPECT_LE(tail.height(), 3);
}

TEST(GdiBitmapBtnTest, CaptionRectangleAlignsTheCaptionLeft) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  host.button->SetCaptionRect(QRect(20, 0, 60, 26));
  const QRect ink = CaptionInk(host, QStringLiteral("Mode"));
  ASSERT_FALSE(ink.isNull());
  EXPECT_GE(ink.left(), 25);
  EXPECT_LE(ink.left(), 27);
  EXPECT_NEAR(ink.top() + ink.height() / 2.0, 13.0, 3.0);
}

bool HasPixelOf(const QImage& image, const QRect& area, const QColor& colour) {
  return testing::HasPixelNear(image, area, colour);
}

TEST(GdiBitmapBtnTest, CaptionTakesTheColourOfTheLook) {
  Host<CGDIBitmapBtn> host;
  SetGdiImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  const QString caption = QStringLiteral("IIIIIII");  // upright strokes give pixels of the full colour
  const QRect ink = CaptionInk(host, caption);
  ASSERT_FALSE(ink.isNull());
  EXPECT_TRUE(HasPixelOf(host.Shown(), ink, QColor(88, 99, 105)));
  host.MoveTo(kButtonRect.topLeft() + kInside);
  EXPECT_TRUE(HasPixelOf(host.Shown(), ink, QColor(145, 154, 166)));
  QTest::mousePress(host.button, Qt::LeftButton, {}, kInside);
  EXPECT_TRUE(HasPixelOf(host.Shown(), ink, QColor(38, 29, 5)));
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kInside);
}

// ---- CBitmapBtnExEx and CBitmapBtnEx ---------------------------------------------------------------------

// Everything a button told its owner, in order: "cmd", or the message number in hex.
template <typename T>
struct Recorder {
  explicit Recorder(T& button) {
    QObject::connect(&button, &CSkinButton::Command, [this, &button](QWidget* sender) {
      EXPECT_EQ(sender, &button);
      log.push_back("cmd" + std::string(button.IsChecked() ? "+" : ""));
    });
    QObject::connect(
        &button, &CSkinButton::Notify, [this, &button](QWidget* sender, uint32_t msg, uint64_t wParam) {
          EXPECT_EQ(sender, &button);
          char text[32];
          std::snprintf(text, sizeof text, "%x:%llx", msg, static_cast<unsigned long long>(wParam));
          log.push_back(text);
        });
  }
  std::vector<std::string> log;
};

template <typename T>
class ExButtonTest : public ::testing::Test {};
using ExButtonTypes = ::testing::Types<CBitmapBtnExEx, CBitmapBtnEx>;
TYPED_TEST_SUITE(ExButtonTest, ExButtonTypes);

TYPED_TEST(ExButtonTest, PushModeTellsPressCommandAndRelease) {
  Host<TypeParam> host;
  SetExImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  Recorder recorder(*host.button);
  QTest::mousePress(host.button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.down));
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"2408:2010000", "cmd", "2409:0"}));

  // Released off the button: no click, but the release is still told.
  recorder.log.clear();
  QTest::mousePress(host.button, Qt::LeftButton, {}, kInside);
  QTest::mouseMove(host.button, kOutside - kButtonRect.topLeft());
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kOutside - kButtonRect.topLeft());
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"2408:2010000", "2409:0"}));
  EXPECT_FALSE(host.button->IsChecked());
}

TYPED_TEST(ExButtonTest, ToggleModeFlipsCheckedAndCommandsBeforeTheRelease) {
  Host<TypeParam> host;
  SetExImages(host);
  host.button->SetToggleMode(true);
  ASSERT_TRUE(testing::ShowActive(host.window));
  Recorder recorder(*host.button);
  QTest::mouseClick(host.button, Qt::LeftButton, {}, kInside);
  // The command comes with checked already flipped.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"2408:2010000", "cmd+", "2409:0"}));
  EXPECT_TRUE(host.button->IsChecked());
  recorder.log.clear();
  // Released off the button it flips all the same.
  QTest::mousePress(host.button, Qt::LeftButton, {}, kInside);
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kOutside - kButtonRect.topLeft());
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"2408:2010000", "cmd", "2409:0"}));
  EXPECT_FALSE(host.button->IsChecked());
}

TYPED_TEST(ExButtonTest, DoubleClickIsToldAndItsSecondReleaseIsNoClick) {
  Host<TypeParam> host;
  SetExImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  Recorder recorder(*host.button);
  // As the desktop delivers a double click: press, release, double click, release.
  QTest::mouseClick(host.button, Qt::LeftButton, {}, kInside);
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(kInside),
                          host.button->mapToGlobal(QPointF(kInside)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(host.button, &doubleClick);
  EXPECT_FALSE(host.button->IsHeldDown());
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"2408:2010000", "cmd", "2409:0", "2407:0", "2409:0"}));
}

TYPED_TEST(ExButtonTest, PointerMovesArePostedWithScreenPositionAndKeyFlags) {
  Host<TypeParam> host;
  SetExImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  QSignalSpy moves(host.button, &CSkinButton::MouseMovePosted);
  const QPointF global = host.button->mapToGlobal(QPointF(kInside));
  QMouseEvent move(QEvent::MouseMove, QPointF(kInside), global, Qt::NoButton, Qt::NoButton,
                   Qt::ShiftModifier);
  QApplication::sendEvent(host.button, &move);
  EXPECT_EQ(moves.count(), 0);  // posted, not sent
  ASSERT_TRUE(testing::PumpUntil([&] { return moves.count() == 1; }));
  EXPECT_EQ(moves.front().at(0).value<uint64_t>(), kMkShift);
  EXPECT_EQ(moves.front().at(1).toPoint(), global.toPoint());
  EXPECT_EQ(global.toPoint(), host.window.mapToGlobal(kButtonRect.topLeft() + kInside));
}

TYPED_TEST(ExButtonTest, LooksFollowTheTable) {
  Host<TypeParam> host;
  SetExImages(host);
  ASSERT_TRUE(testing::ShowActive(host.window));
  auto& button = *host.button;
  const auto& s = host.skins;
  EXPECT_EQ(host.Shown(), host.Expected(s.normal));
  button.SetAlternate(true);
  EXPECT_EQ(host.Shown(), host.Expected(s.normal2));
  host.MoveTo(kButtonRect.topLeft() + kInside);
  ASSERT_TRUE(button.IsPointerOver());
  EXPECT_EQ(host.Shown(), host.Expected(s.normal2));  // over while alternate shows the alternate normal
  button.SetAlternate(false);
  EXPECT_EQ(host.Shown(), host.Expected(s.over));
  QTest::mousePress(&button, Qt::LeftButton, {}, kInside);
  button.SetAlternate(true);
  EXPECT_EQ(host.Shown(), host.Expected(s.down));  // held down never shows the alternate
  QTest::mouseRelease(&button, Qt::LeftButton, {}, kInside);
  button.SetChecked(true);
  EXPECT_EQ(host.Shown(), host.Expected(s.down2));  // checked does
  button.SetAlternate(false);
  EXPECT_EQ(host.Shown(), host.Expected(s.down));
  button.SetChecked(false);
  host.MoveTo(kOutside);
  button.setEnabled(false);
  EXPECT_EQ(host.Shown(), host.Expected(host.disabled));
  button.setEnabled(true);

  // Forced down: in toggle mode both classes show pressed (alternate when set); in push mode only
  // CBitmapBtnEx does.
  button.SetForcedDown(true);
  const bool ex = std::is_same_v<TypeParam, CBitmapBtnEx>;
  EXPECT_EQ(host.Shown(), host.Expected(ex ? s.down : s.normal));
  button.SetAlternate(true);
  EXPECT_EQ(host.Shown(), host.Expected(ex ? s.down : s.normal2));
  button.SetToggleMode(true);
  EXPECT_EQ(host.Shown(), host.Expected(s.down2));
  button.SetChecked(true);
  button.setEnabled(false);
  EXPECT_EQ(host.Shown(), host.Expected(host.disabled));  // toggle, checked and disabled: disabled
}

// Looks kept in their files are cut when first shown: the window holds no decoded hover or pressed
// image until the pointer or the mouse asks for it, and then shows the same pixels as from a decoded one.
TEST(GdiBitmapBtnTest, LooksInTheirFilesAreDecodedWhenFirstShown) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Host<CGDIBitmapBtn> host;
  const auto file = [&](const QImage& image, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path, "BMP"));
    return SkinImage::FromFile(path.toStdString());
  };
  const SkinImage over = file(host.skins.over, "over.bmp");
  const SkinImage down = file(host.skins.down, "down.bmp");
  const SkinImage missing = SkinImage::FromFile(folder.filePath(QStringLiteral("none.bmp")).toStdString());
  EXPECT_FALSE(missing.MayHaveImage());
  const QRect r = kButtonRect;
  host.button->SetImages(host.skins.normal, over, down, host.disabled, r.left(), r.top(), r.right() + 1,
                         r.bottom() + 1);
  ASSERT_TRUE(testing::ShowActive(host.window));
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.normal));
  EXPECT_FALSE(over.IsDecoded());
  EXPECT_FALSE(down.IsDecoded());

  host.MoveTo(kButtonRect.topLeft() + kInside);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.over));
  EXPECT_TRUE(over.IsDecoded());
  EXPECT_FALSE(down.IsDecoded());
  QTest::mousePress(host.button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(host.Shown(), host.Expected(host.skins.down));
  EXPECT_TRUE(down.IsDecoded());
  QTest::mouseRelease(host.button, Qt::LeftButton, {}, kInside);

  // A file that is not there leaves the look this class had, as a null image does.
  host.button->SetImages(host.skins.normal, missing, down, host.disabled, r.left(), r.top(), r.right() + 1,
                         r.bottom() + 1);
  EXPECT_EQ(host.button->ImageOf(ImageSlot::kOver), host.Expected(host.skins.over));
}

TEST(BitmapBtnExTest, MissingSourceLeavesThatLookEmpty) {
  Host<CBitmapBtnExEx> host;
  const QRect r = kButtonRect;
  host.button->SetImages(host.skins.normal, QImage(), host.skins.over, host.skins.down, QImage(), QImage(),
                         r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  EXPECT_FALSE(host.button->ImageOf(ImageSlot::kNormal).isNull());
  EXPECT_TRUE(host.button->ImageOf(ImageSlot::kNormalAlt).isNull());
  EXPECT_TRUE(host.button->ImageOf(ImageSlot::kDisabled).isNull());
}

TEST(BitmapBtnExTest, ImageIsStretchedOverTheButton) {
  Host<CBitmapBtnEx> host;
  // A 45 x 13 cut shown on the 90 x 26 button: every source pixel covers two by two.
  host.button->SetImages(host.skins.normal, host.skins.normal2, host.skins.over, host.skins.down,
                         host.skins.down2, host.disabled, 20, 30, 45, 13);
  ASSERT_TRUE(testing::ShowActive(host.window));
  const QImage shown = host.Shown();
  for (const QPoint p : {QPoint(0, 0), QPoint(7, 3), QPoint(44, 12), QPoint(20, 9)}) {
    EXPECT_EQ(shown.pixel(2 * p.x(), 2 * p.y()), host.skins.normal.pixel(20 + p.x(), 30 + p.y()));
    EXPECT_EQ(shown.pixel(2 * p.x() + 1, 2 * p.y() + 1), host.skins.normal.pixel(20 + p.x(), 30 + p.y()));
  }
}

TEST(BitmapBtnExTest, TurnedCaptionsRunUpAndDown) {
  Host<CBitmapBtnEx> host;
  host.button->setGeometry(10, 10, 30, 90);
  host.button->SetImages(host.skins.normal, host.skins.normal2, host.skins.over, host.skins.down,
                         host.skins.down2, host.disabled, 10, 10, 30, 90);
  ASSERT_TRUE(testing::ShowActive(host.window));
  const QImage plain = host.Shown();
  const QString caption = QStringLiteral("Profile");
  std::vector<QImage> shown;
  for (const CaptionDirection direction :
       {CaptionDirection::kRotated90, CaptionDirection::kRotated270, CaptionDirection::kHorizontal}) {
    host.button->SetCaption(caption, direction);
    shown.push_back(host.Shown());
  }
  for (int i = 0; i < 2; ++i) {
    const QRect ink = InkBounds(shown[static_cast<size_t>(i)], plain);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GT(ink.height(), 2 * ink.width()) << i;  // runs along the tall button
    EXPECT_NEAR(ink.center().y(), 45, 3) << i;
    EXPECT_NEAR(ink.center().x(), 15, 3) << i;
  }
  // The two turns are each other turned half way round.
  EXPECT_NE(shown[0], shown[1]);
  const QRect flat = InkBounds(shown[2], plain);
  EXPECT_LE(flat.width(), 30);  // horizontal on 30 pixels: cut to an ellipsis
}

// ---- the look tables themselves, row by row ---------------------------------------------------------------

TEST(LookTableTest, GdiRows) {
  using I = ImageSlot;
  using C = TextColourSlot;
  struct Row {
    ButtonState state;
    LookChoice look;
  };
  const Row rows[] = {
      {{.toggleMode = true, .checked = true, .disabled = true}, {I::kDown, C::kPressed}},
      {{.toggleMode = true, .disabled = true, .pointerOver = true}, {I::kDisabled, C::kNormal}},
      {{.toggleMode = true, .heldDown = true, .pointerOver = true}, {I::kNormal, C::kNormal}},
      {{.checked = true, .pointerOver = true}, {I::kDown, C::kPressed}},
      {{.heldDown = true, .pointerOver = true}, {I::kDown, C::kPressed}},
      {{.disabled = true, .pointerOver = true}, {I::kOver, C::kOver}},
      {{.disabled = true}, {I::kDisabled, C::kNormal}},
      {{}, {I::kNormal, C::kNormal}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(GdiButtonLook(row.state), row.look) << static_cast<int>(row.look.image);
}

TEST(LookTableTest, ExRows) {
  using I = ImageSlot;
  using C = TextColourSlot;
  struct Row {
    ButtonState state;
    LookChoice exEx;
    LookChoice ex;
  };
  const Row rows[] = {
      {{.toggleMode = true, .checked = true, .disabled = true},
       {I::kDisabled, C::kNormal},
       {I::kDisabled, C::kNormal}},
      {{.toggleMode = true, .checked = true, .alternate = true},
       {I::kDownAlt, C::kPressed},
       {I::kDownAlt, C::kPressed}},
      {{.toggleMode = true, .pointerOver = true, .forcedDown = true},
       {I::kOver, C::kOver},
       {I::kOver, C::kOver}},
      {{.toggleMode = true, .pointerOver = true, .alternate = true},
       {I::kNormalAlt, C::kOver},
       {I::kNormalAlt, C::kOver}},
      {{.toggleMode = true, .disabled = true, .forcedDown = true},
       {I::kDisabled, C::kNormal},
       {I::kDisabled, C::kNormal}},
      {{.toggleMode = true, .forcedDown = true}, {I::kDown, C::kPressed}, {I::kDown, C::kPressed}},
      {{.toggleMode = true, .heldDown = true, .alternate = true},
       {I::kNormalAlt, C::kNormal},
       {I::kNormalAlt, C::kNormal}},
      {{.checked = true, .heldDown = true}, {I::kDown, C::kPressed}, {I::kDown, C::kPressed}},
      {{.heldDown = true, .alternate = true}, {I::kDown, C::kPressed}, {I::kDown, C::kPressed}},
      {{.pointerOver = true, .alternate = true}, {I::kNormalAlt, C::kOver}, {I::kNormalAlt, C::kOver}},
      {{.disabled = true, .forcedDown = true}, {I::kDisabled, C::kNormal}, {I::kDisabled, C::kNormal}},
      {{.forcedDown = true, .alternate = true}, {I::kNormalAlt, C::kNormal}, {I::kDown, C::kPressed}},
      {{.alternate = true}, {I::kNormalAlt, C::kNormal}, {I::kNormalAlt, C::kNormal}},
      {{}, {I::kNormal, C::kNormal}, {I::kNormal, C::kNormal}},
  };
  int index = 0;
  for (const Row& row : rows) {
    EXPECT_EQ(ExButtonLook(row.state, ExTable::kExEx), row.exEx) << "row " << index;
    EXPECT_EQ(ExButtonLook(row.state, ExTable::kEx), row.ex) << "row " << index;
    ++index;
  }
}

}  // namespace
}  // namespace j6
