// The main window: its start, its look against the skins, its commands, the messages it takes and the
// faults it must not repeat.
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "config/app/config_app.h"
#include "config/controls/dlg_rate.h"
#include "config/controls/dlg_restore.h"
#include "config/controls/skin_image.h"
#include "config/setting/dlg_setting.h"
#include "core/settings_store.h"
#include "platform/win/program_messages.h"
#include "tests/config_app/config_fixture.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/find_child.h"
#include "tests/support/scratch_dir.h"

namespace j6::testing {
namespace {

namespace mw = skin::main_window;

QPoint Centre(const tagButtonPos& key) {
  return QPoint((key.rect.left + key.rect.right) / 2, (key.rect.top + key.rect.bottom) / 2);
}

QRect KeyRect(const tagButtonPos& key) {
  return QRect(key.rect.left, key.rect.top, key.rect.right - key.rect.left, key.rect.bottom - key.rect.top);
}

// A click where the user would click: on whatever child lies under the point.
void ClickAt(QWidget& window, QPoint pos) {
  QWidget* child = window.childAt(pos);
  QWidget* target = child != nullptr ? child : &window;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, pos));
}

std::optional<std::vector<uint8_t>> StoredKeys(MemoryRegistry& registry) {
  const auto value = registry.GetValue(kSettingsKeyPath, kKeySettingName);
  if (!value) return std::nullopt;
  return value->data;
}

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : env(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  C5570K_ConfigDlg& Open() {
    window = env.MakeWindow();
    EXPECT_TRUE(window->Initialise());
    window->open();
    PumpEvents();
    return *window;
  }
  // The first layout key a page can assign, other than the two fixed ones.
  int EditableKey(int skip = 0) {
    for (int i = 0; i < window->Keyboard().Count(); ++i) {
      if (!CKeyboardView::IsFixedKey(window->Keyboard().Code(i)) && skip-- == 0) return i;
    }
    return -1;
  }
  void Assign(int index, uint32_t type = 2) {
    window->KeyTable().Lookup(window->Keyboard().Code(index)).type = type;
  }

  ConfigFixture env;
  std::unique_ptr<C5570K_ConfigDlg> window;
};

TEST_F(MainWindowTest, WithoutTheKeyboardTellsTheUserAndShowsNothing) {
  env.bus.Unplug("TEST1");
  auto dlg = env.MakeWindow();
  EXPECT_FALSE(dlg->Initialise());
  ASSERT_EQ(env.messageBox.shown.size(), 1u);
  EXPECT_EQ(env.messageBox.shown[0].text, LangText(LangKey::str_msg4));
  EXPECT_FALSE(env.registry.HasKey(kSettingsKeyPath));
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(MainWindowTest, AKeyboardThisUserMayNotOpenIsToldApartFromNone) {
  env.bus.Unplug("TEST1");
  env.bus.Plug(usb::MakeDeviceInfo("TEST1", true), [] { return std::unique_ptr<usb::IUsbDevice>(); });
  auto dlg = env.MakeWindow();
  EXPECT_FALSE(dlg->Initialise());
  ASSERT_EQ(env.messageBox.shown.size(), 1u);
  EXPECT_EQ(env.messageBox.shown[0].text, LangText(LangKey::str_msg4_denied));
  EXPECT_NE(env.messageBox.shown[0].text.find(u"udev rule"), std::u16string::npos);
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(MainWindowTest, InitialisationWritesDefaultsLoadsSlotZeroAndFillsTheRow) {
  C5570K_ConfigDlg& w = Open();
  for (std::string_view name :
       {kKeySettingName, kMacroSettingName, kCombSettingName, kRateSettingName, kProSettingSelName}) {
    EXPECT_TRUE(env.registry.GetValue(kSettingsKeyPath, name)) << name;
  }
  const ProfilePaths paths(env.profileFolder, LangText(LangKey::str_profile_title));
  EXPECT_TRUE(std::filesystem::exists(FileSystemPath(paths.DefaultFile(0))));
  EXPECT_EQ(w.Profile().name, paths.DefaultName(0));
  EXPECT_EQ(Child<CBitmapBtnExEx>(w, "profileNameCell").Caption(), ToQString(paths.DefaultName(0)));
  EXPECT_TRUE(Child<CBitmapBtnExEx>(w, "profileNoteCell").Caption().isEmpty());
  EXPECT_FALSE(Child<CBitmapBtnExEx>(w, "profileAutoSwitchCell").IsAlternate());
  EXPECT_EQ(w.Keyboard().Count(), 92);
  EXPECT_EQ(w.KeyTable().Count(), 92u);
  EXPECT_EQ(w.Rate(), 8u);
  EXPECT_EQ(w.size(), QSize(750, 545));
  EXPECT_EQ(w.windowTitle(), ToQString(LangText(LangKey::str_title)));
  EXPECT_EQ(w.Version(), VersionText(J6_TEST_VERSION_MAJOR, J6_TEST_VERSION_MINOR));
  EXPECT_EQ(Child<CHyperLink>(w, "forumLink").Link(), QString::fromUtf8(kDefaultForumAddress.data()));
}

TEST_F(MainWindowTest, VersionTextIsMajorAndMinorAfterTheLabel) {
  EXPECT_EQ(VersionText(1, 0), ToQString(LangText(LangKey::str_version)) + QStringLiteral(":V1.0"));
}

TEST_F(MainWindowTest, ForumAddressIsASettingOfOurs) {
  const std::u16string address = u"https://forum.test/j6";
  std::vector<uint8_t> data;
  for (char16_t c : address) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.insert(data.end(), {0, 0});
  env.registry.PutValue(kSettingsKeyPath, kForumAddressName, kRegSz, data);
  EXPECT_EQ(Child<CHyperLink>(Open(), "forumLink").Link(), QStringLiteral("https://forum.test/j6"));
}

// The hover and pressed looks and the alternate pressed look wait in their files until a key or cell
// shows them: a window just opened, no key assigned, has decoded none of them.
TEST_F(MainWindowTest, LooksNotShownYetStayInTheirFiles) {
  C5570K_ConfigDlg& w = Open();
  PumpEvents();
  (void)Grab(w);
  EXPECT_TRUE(w.Skins().normal.IsDecoded());
  EXPECT_FALSE(w.Skins().over.IsDecoded());
  EXPECT_FALSE(w.Skins().down.IsDecoded());
  EXPECT_FALSE(w.Skins().down2.IsDecoded());
  const int assigned = EditableKey(0);
  Assign(assigned);
  w.RefreshAllKeys();
  PumpEvents();
  (void)Grab(w);
  EXPECT_TRUE(w.Skins().down.IsDecoded());  // the assigned key shows it
}

TEST_F(MainWindowTest, PixelsFollowTheSkinsAndTheAssignments) {
  C5570K_ConfigDlg& w = Open();
  const int assigned = EditableKey(0);
  const int plain = EditableKey(1);
  Assign(assigned);
  w.RefreshAllKeys();
  PumpEvents();
  const QImage shot = Grab(w);
  const QImage normal = env.skins.normal.convertToFormat(shot.format());
  const QImage down = env.skins.down.convertToFormat(shot.format());
  const QImage over = env.skins.over.convertToFormat(shot.format());

  for (int i = 0; i < w.Keyboard().Count(); ++i) {
    const QRect rect = KeyRect(w.Layout()[static_cast<size_t>(i)]);
    const QImage& expected = i == assigned ? down : normal;
    EXPECT_EQ(Cut(shot, rect), Cut(expected, rect)) << "key " << i;
  }
  // Outside every control and text, the window is its normal image.
  QRegion covered;
  for (const QObject* child : w.children()) {
    if (const auto* widget = qobject_cast<const QWidget*>(child)) covered += widget->geometry();
  }
  for (const auto& rect : mw::kProfileHeadings) covered += ToQRect(rect);
  covered += ToQRect(mw::kCurrentProfileText);
  covered += ToQRect(mw::kVersionText);
  const QRegion background = QRegion(w.rect()) - covered;
  int differing = 0;
  for (const QRect& band : background) {
    for (int y = band.top(); y <= band.bottom(); ++y) {
      for (int x = band.left(); x <= band.right(); ++x) differing += shot.pixel(x, y) != normal.pixel(x, y);
    }
  }
  EXPECT_EQ(differing, 0);

  // Hover: an unassigned key shows the over image, an assigned one keeps its pressed look.
  const QRect plainRect = KeyRect(w.Layout()[static_cast<size_t>(plain)]);
  QTest::mouseMove(&w, plainRect.center());
  ASSERT_TRUE(PumpUntil([&] { return w.Keyboard().Button(plain).IsPointerOver(); }));
  EXPECT_EQ(Cut(Grab(w), plainRect), Cut(over, plainRect));
  const QRect assignedRect = KeyRect(w.Layout()[static_cast<size_t>(assigned)]);
  QTest::mouseMove(&w, assignedRect.center());
  ASSERT_TRUE(PumpUntil([&] { return w.Keyboard().Button(assigned).IsPointerOver(); }));
  EXPECT_EQ(Cut(Grab(w), assignedRect), Cut(down, assignedRect));

  // The outline comes from the normal image.
  EXPECT_TRUE(w.mask().xored(*RegionFromBitmap(env.skins.normal)).isEmpty());
}

// The desktop may ignore the window's shape (a Wayland compositor shows its alpha): outside the outline the
// window must be transparent, and no key colour may show anywhere, not even where a control's cut of the
// skins holds some.
TEST_F(MainWindowTest, OutsideItsOutlineTheWindowIsTransparentAndNoKeyColourIsDrawn) {
  constexpr QRgb kKey = qRgb(215, 0, 255);
  const QRect close = ToQRect(skin::main_window::kClose);
  const auto keyed = [&](QImage& image, const char* ending) {
    image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int corner = std::min({x + y, w - 1 - x + y, x + h - 1 - y, w - 1 - x + h - 1 - y});
        if (corner < 14 || (y == close.center().y() && close.contains(x, y))) image.setPixel(x, y, kKey);
      }
    }
    ASSERT_TRUE(image.save(QString::fromStdString(SkinDir(env.exeDir) + "5570K" + ending), "BMP"));
  };
  keyed(env.skins.normal, "_Normal.bmp");
  keyed(env.skins.over, "_Over.bmp");
  keyed(env.skins.down, "_Down.bmp");
  keyed(env.skins.normal2, "_Normal2.bmp");
  keyed(env.skins.down2, "_Down2.bmp");
  const QRegion outline = *RegionFromBitmap(env.skins.normal);
  QImage inside(env.skins.normal.size(), QImage::Format_Grayscale8);
  inside.fill(0);
  {
    QPainter painter(&inside);
    painter.setClipRegion(outline);
    painter.fillRect(inside.rect(), Qt::white);
  }

  C5570K_ConfigDlg& w = Open();
  EXPECT_TRUE(w.mask().xored(outline).isEmpty()) << "the shape still takes the input on X11";
  for (const bool overClose : {false, true}) {
    if (overClose) {
      QTest::mouseMove(&w, close.center() + QPoint(0, 3));
      ASSERT_TRUE(PumpUntil([&] { return Child<CGDIBitmapBtn>(w, "closeButton").IsPointerOver(); }));
    }
    const QImage shown = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), inside.size());
    int keyPixels = 0;
    int wrongAlpha = 0;
    for (int y = 0; y < shown.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
      const uchar* in = inside.constScanLine(y);
      for (int x = 0; x < shown.width(); ++x) {
        if ((row[x] & 0xFFFFFFu) == (kKey & 0xFFFFFFu) && qAlpha(row[x]) != 0) ++keyPixels;
        if (qAlpha(row[x]) != (in[x] != 0 ? 255 : 0)) ++wrongAlpha;
      }
    }
    EXPECT_EQ(keyPixels, 0) << "pointer over close: " << overClose;
    EXPECT_EQ(wrongAlpha, 0) << "pointer over close: " << overClose;
  }
}

TEST_F(MainWindowTest, OnlyTypesTwoToNineLookAssigned) {
  C5570K_ConfigDlg& w = Open();
  const int key = EditableKey();
  for (uint32_t type : {0u, 1u, 2u, 9u, 10u, 255u}) {
    Assign(key, type);
    w.RefreshKey(w.Keyboard().Code(key));
    EXPECT_EQ(w.Keyboard().Button(key).IsChecked(), type >= 2 && type <= 9) << type;
  }
}

TEST_F(MainWindowTest, ClickOnAKeyOpensItsDialogAndOkSavesTheKeyVariant) {
  C5570K_ConfigDlg& w = Open();
  RecordingWindow service{std::u16string(kTaskWindowTitle)};
  const int key = EditableKey();
  const uint8_t code = w.Keyboard().Code(key);
  env.keyDialogAnswer = QDialog::Accepted;
  env.duringKeyDialog = [&] { w.KeyTable().Lookup(code).type = 3; };
  ClickAt(w, Centre(w.Layout()[static_cast<size_t>(key)]));
  ASSERT_EQ(env.keyDialogCodes, std::vector<uint8_t>{code});
  EXPECT_TRUE(w.Keyboard().Button(key).IsChecked());
  // The registry holds the new table; the service heard of it without the progress window.
  ASSERT_TRUE(PumpUntil([&] { return !service.received.empty(); }));
  const auto& last = service.received.back();
  EXPECT_EQ(last.msg, kMsgApplySettings);
  EXPECT_EQ(last.lParam, kApplyWithoutProgress);
  // The newly found service learnt this window first.
  EXPECT_EQ(service.received.front().msg, kMsgRegisterConfigWindow);
  EXPECT_EQ(service.received.front().wParam, w.Handle());
  const auto keys = StoredKeys(env.registry);
  ASSERT_TRUE(keys);
  EXPECT_EQ(std::vector<uint8_t>(w.Settings().keySetting.begin(), w.Settings().keySetting.end()), *keys);
}

TEST_F(MainWindowTest, FixedKeysOpenNothingAndCancelSavesNothing) {
  C5570K_ConfigDlg& w = Open();
  const int writes = env.registry.WriteCount();
  for (int i = 0; i < w.Keyboard().Count(); ++i) {
    if (CKeyboardView::IsFixedKey(w.Keyboard().Code(i))) {
      ClickAt(w, Centre(w.Layout()[static_cast<size_t>(i)]));
    }
  }
  EXPECT_TRUE(env.keyDialogCodes.empty());
  env.keyDialogAnswer = QDialog::Rejected;
  ClickAt(w, Centre(w.Layout()[static_cast<size_t>(EditableKey())]));
  EXPECT_EQ(env.keyDialogCodes.size(), 1u);
  EXPECT_EQ(env.registry.WriteCount(), writes);
}

// Closes the key dialog as the main window's close request does, once it is up.
class KeyDialogCloser {
 public:
  KeyDialogCloser() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const WindowHandle dialog = FindWindow(kSettingDialogTitle);
      if (dialog == 0) return;
      closed = PostMessage(dialog, kWmClose, 0, 0);
      m_timer.stop();
    });
    m_timer.start(10);
  }
  bool closed = false;

 private:
  QTimer m_timer;
};

TEST_F(MainWindowTest, TheKeyDialogIsFoundByTitleAndAWmCloseEndsItAsCancel) {
  C5570K_ConfigDlg& w = Open();
  CombinationCaptureState capture;
  KeyDialogServices services{env.exeDir, w.KeyTable(), w.Settings(), env.registry, w.Handle(), capture};
  {
    CDlgSetting dialog(services, 0x41, &w);
    EXPECT_EQ(FindWindow(kSettingDialogTitle), dialog.Handle());
    EXPECT_EQ(dialog.windowTitle(), ToQString(LangText(LangKey::str_buttonedit)));
    KeyDialogCloser closer;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(closer.closed);
  }
  EXPECT_EQ(FindWindow(kSettingDialogTitle), 0u);
  // Through the main window: a key opens the real dialog, and its Cancel saves nothing.
  ConfigServices real = env.Services();
  real.runKeyDialog = {};
  C5570K_ConfigDlg second(real);
  ASSERT_TRUE(second.Initialise());
  second.open();
  const int writes = env.registry.WriteCount();
  KeyDialogCloser closer;
  ClickAt(second, Centre(second.Layout()[static_cast<size_t>(EditableKey())]));
  EXPECT_TRUE(closer.closed);
  EXPECT_EQ(env.registry.WriteCount(), writes);
}

TEST_F(MainWindowTest, AssignmentResetOfAKnownKeySavesAndOfAnUnknownCodeChangesNothing) {
  C5570K_ConfigDlg& w = Open();
  const int key = EditableKey();
  const uint8_t code = w.Keyboard().Code(key);
  Assign(key);
  w.RefreshAllKeys();
  const int writes = env.registry.WriteCount();
  // Codes outside the layout: no 93rd entry, no save, no "error!" later.
  for (int64_t unknown : {0x00, 0xFF, 0xE8}) {
    if (w.Keyboard().IndexOfCode(static_cast<uint8_t>(unknown)) >= 0) continue;
    PostMessage(w.Handle(), kMsgAssignmentReset, 0, unknown);
    PostMessage(w.Handle(), kKeyAssignedMessage, 0, unknown);
  }
  PumpEvents();
  EXPECT_EQ(w.KeyTable().Count(), 92u);
  EXPECT_EQ(env.registry.WriteCount(), writes);

  PostMessage(w.Handle(), kMsgAssignmentReset, 0, code);
  ASSERT_TRUE(PumpUntil([&] { return !w.Keyboard().Button(key).IsChecked(); }));
  EXPECT_EQ(w.KeyTable().Entries().at(code).type, 1u);
  EXPECT_GT(env.registry.WriteCount(), writes);
  EXPECT_TRUE(env.messageBox.shown.empty());
  // A later save stores a complete table.
  EXPECT_TRUE(w.Save(C5570K_ConfigDlg::SaveVariant::kApply));
  EXPECT_TRUE(env.messageBox.shown.empty());
}

TEST_F(MainWindowTest, ProfileSwitchLoadsTheSlotWithoutWritingTheRegistryAndIgnoresBadSlots) {
  C5570K_ConfigDlg& w = Open();
  const int writes = env.registry.WriteCount();
  for (int64_t bad : {-1, 7, 100}) PostMessage(w.Handle(), kMsgProfileSwitched, 0, bad);
  PumpEvents();
  EXPECT_EQ(w.CurrentSlot(), 0);
  PostMessage(w.Handle(), kMsgProfileSwitched, 0, 3);
  ASSERT_TRUE(PumpUntil([&] { return w.CurrentSlot() == 3; }));
  const ProfilePaths paths(env.profileFolder, LangText(LangKey::str_profile_title));
  EXPECT_EQ(w.Profile().name, paths.DefaultName(3));
  EXPECT_EQ(env.registry.WriteCount(), writes);
}

TEST_F(MainWindowTest, ProfileSwitchDuringADialogIsTakenAfterIt) {
  C5570K_ConfigDlg& w = Open();
  int slotDuringDialog = -1;
  env.keyDialogAnswer = QDialog::Rejected;
  env.duringKeyDialog = [&] {
    PostMessage(w.Handle(), kMsgProfileSwitched, 0, 2);
    PumpEvents();
    slotDuringDialog = w.CurrentSlot();
  };
  ClickAt(w, Centre(w.Layout()[static_cast<size_t>(EditableKey())]));
  EXPECT_EQ(slotDuringDialog, 0);
  EXPECT_EQ(w.CurrentSlot(), 2);
}

TEST_F(MainWindowTest, RateReachesTheServiceAndTheRegistryWithoutAnApply) {
  C5570K_ConfigDlg& w = Open();
  RecordingWindow service{std::u16string(kTaskWindowTitle)};  // started after the main window
  WhenModalOpens([](QWidget& modal) {
    auto& rate = dynamic_cast<CDlgRate&>(modal);
    QTest::mouseClick(&rate.Choice(2), Qt::LeftButton);
    QTest::mouseClick(&rate.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "rateButton"), Qt::LeftButton);
  EXPECT_EQ(w.Rate(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return service.received.size() >= 2; }));
  EXPECT_EQ(service.received[0].msg, kMsgRegisterConfigWindow);
  EXPECT_EQ(service.received[1].msg, kMsgSetRate);
  EXPECT_EQ(service.received[1].wParam, 1u);
  for (const PostedMessage& m : service.received) EXPECT_NE(m.msg, kMsgApplySettings);
  const auto rate = env.registry.GetValue(kSettingsKeyPath, kRateSettingName);
  ASSERT_TRUE(rate);
  EXPECT_EQ(rate->data, (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(MainWindowTest, RestoreResetsKeysAndRateAndTellsTheService) {
  C5570K_ConfigDlg& w = Open();
  RecordingWindow service{std::u16string(kTaskWindowTitle)};
  w.Settings().rateSetting = 2;
  Assign(EditableKey());
  w.RefreshAllKeys();
  const auto before = StoredKeys(env.registry);
  WhenModalOpens([](QWidget& modal) {
    QTest::mouseClick(&dynamic_cast<CDlgRestore&>(modal).OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "restoreButton"), Qt::LeftButton);
  EXPECT_EQ(w.Rate(), 8u);
  EXPECT_FALSE(w.Keyboard().Button(EditableKey()).IsChecked());
  ASSERT_TRUE(PumpUntil([&] { return service.received.size() >= 3; }));
  EXPECT_EQ(service.received[1].msg, kMsgRestoreFactory);
  EXPECT_EQ(service.received[2].msg, kMsgSetRate);
  EXPECT_EQ(service.received[2].wParam, 8u);
  EXPECT_EQ(StoredKeys(env.registry), before);  // nothing written until OK or Apply
}

TEST_F(MainWindowTest, OkSendsTheApplyAndCloses) {
  C5570K_ConfigDlg& w = Open();
  std::vector<PostedMessage> sent;
  MessageWindow service(std::u16string(kTaskWindowTitle), [&](uint32_t msg, uint64_t wParam, int64_t lParam) {
    sent.push_back({msg, wParam, lParam});
    return int64_t{0};
  });
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "okButton"), Qt::LeftButton);
  // The send has returned by the time the click has been handled.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().msg, kMsgApplySettings);
  EXPECT_EQ(sent.back().lParam, 0);
  EXPECT_TRUE(PumpUntil([&] { return !w.isVisible(); }));
}

TEST_F(MainWindowTest, ApplyIsIgnoredWhileTheProgressWindowIsOpen) {
  C5570K_ConfigDlg& w = Open();
  RecordingWindow progress{std::u16string(kProgressWindowTitle)};
  const int writes = env.registry.WriteCount();
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "applyButton"), Qt::LeftButton);
  EXPECT_EQ(env.registry.WriteCount(), writes);
}

TEST_F(MainWindowTest, CancelAndCloseSaveNothingAndCloseChildDialogs) {
  C5570K_ConfigDlg& w = Open();
  RecordingWindow rateDialog{u"5570K_CDlgRate"};
  const int writes = env.registry.WriteCount();
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "cancelButton"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return !w.isVisible(); }));
  EXPECT_EQ(env.registry.WriteCount(), writes);
  ASSERT_TRUE(PumpUntil([&] { return !rateDialog.received.empty(); }));
  EXPECT_EQ(rateDialog.received[0].msg, kWmClose);
}

TEST_F(MainWindowTest, ACloseRequestWhileADialogIsOpenEndsTheWindowAndTheDialogSavesNothing) {
  C5570K_ConfigDlg& w = Open();
  const int writes = env.registry.WriteCount();
  env.keyDialogAnswer = QDialog::Accepted;
  env.duringKeyDialog = [&] {
    PostMessage(w.Handle(), kWmClose, 0, 0);
    PumpEvents();
  };
  ClickAt(w, Centre(w.Layout()[static_cast<size_t>(EditableKey())]));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(env.registry.WriteCount(), writes);
}

TEST_F(MainWindowTest, HelpOpensOurHelpPage) {
  C5570K_ConfigDlg& w = Open();
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "helpButton"), Qt::LeftButton);
  EXPECT_EQ(env.launcher.opened, std::vector<std::string>{env.exeDir + "help/index.html"});
  PumpEvents();
  EXPECT_TRUE(env.messageBox.shown.empty());

  // An opener that ends with a failure is reported as a link that cannot be opened.
  env.launcher.openerStatus = 2;
  QTest::mouseClick(&Child<CGDIBitmapBtn>(w, "helpButton"), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !env.messageBox.shown.empty(); }));
  EXPECT_EQ(env.messageBox.shown[0].text, u"Unable to open hyperlink:\n\nThe specified file was not found.");
}

TEST(ConfigAppTest, StartsTheServiceWaitsAndLetsOneInstanceRun) {
  RecordingProgramLauncher launcher;
  std::vector<std::chrono::milliseconds> waits;
  const std::string exeDir = testing::ScratchExeDir("config_app");
  C5570K_ConfigApp first(exeDir, launcher, [&](std::chrono::milliseconds d) { waits.push_back(d); });
  ASSERT_TRUE(first.InitInstance());
  C5570K_ConfigApp second(exeDir, launcher, [&](std::chrono::milliseconds d) { waits.push_back(d); });
  EXPECT_FALSE(second.InitInstance());
  ASSERT_EQ(launcher.started.size(), 2u);  // the service is started again, and ends itself
  EXPECT_EQ(launcher.started[0].fileName, "J6_Setting");
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{kServiceStartPause, kServiceStartPause}));
  first.ExitInstance();
  C5570K_ConfigApp third(exeDir, launcher, {});
  EXPECT_TRUE(third.InitInstance());
}

}  // namespace
}  // namespace j6::testing
