// The key assignment dialog with its base, media and mouse pages: clicks on the real widgets, then OK or
// Cancel, and the key table and the main window's messages read back. A recording stand-in for the key
// hook library lies beside the dialog, so the order of the calls into it can be read too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/keys/fixed_us_keyboard_layout.h"
#include "config/keys/key_names.h"
#include "config/setting/dlg_base.h"
#include "config/setting/dlg_macro.h"
#include "config/setting/dlg_media.h"
#include "config/setting/dlg_mouse.h"
#include "config/setting/dlg_setting.h"
#include "config/setting/dlg_single_comb.h"
#include "platform/message_box.h"
#include "platform/win/message_window.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/gui_test_support.h"
#include "text/language_strings.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using testing::PumpEvents;
using testing::PumpUntil;

constexpr uint8_t kKeyA = 0x41;
constexpr uint8_t kOtherKey = 0x42;

struct Posted {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Posted&) const = default;
};

// The recording stand-in that the dialog finds beside it, held open by the test so its record outlives
// the dialog.
class RecordedHook {
 public:
  explicit RecordedHook(const std::string& file) : m_module(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_module == nullptr) return;
    m_calls = reinterpret_cast<const char* (*)()>(::dlsym(m_module, "recorded_calls"));
    m_forget = reinterpret_cast<void (*)()>(::dlsym(m_module, "forget_calls"));
    m_forget();
  }
  ~RecordedHook() {
    if (m_module != nullptr) ::dlclose(m_module);
  }
  RecordedHook(const RecordedHook&) = delete;
  RecordedHook& operator=(const RecordedHook&) = delete;

  bool Loaded() const { return m_calls != nullptr; }
  // The calls since the last Take.
  std::string Take() {
    std::string calls = m_calls();
    m_forget();
    return calls;
  }

 private:
  void* m_module;
  const char* (*m_calls)() = nullptr;
  void (*m_forget)() = nullptr;
};

class KeyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(J6_RECORDING_KEYCATCH_FULL_DIR); }

  void Prepare(const char* hookFolder) {
    exeDir = testing::MakeGuiExeDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(LoadLanguageStrings(LanguageApp::kConfig, exeDir));
    SetCurrentKeyboardLayout(std::make_unique<FixedUsKeyboardLayout>());
    const QSize page = ToQSize(skin::page::kSize);
    skins = testing::WriteTestSkins(exeDir, "Setting", ToQSize(skin::setting_dialog::kSize));
    for (const char* name : {"Single_Comb", "Macro", "Base", "Media", "Mouse"}) {
      testing::WriteTestSkins(exeDir, name, page);
    }
    hook.reset();
    if (hookFolder != nullptr) {
      fs::copy_file(std::string(hookFolder) + "KeyCatch.so", exeDir + "KeyCatch.so",
                    fs::copy_options::overwrite_existing);
      hook = std::make_unique<RecordedHook>(exeDir + "KeyCatch.so");
      ASSERT_TRUE(hook->Loaded());
    }
    for (uint8_t code : {kKeyA, kOtherKey}) table.Lookup(code) = {code, TypeDefault, 0};
  }

  void SetEntry(uint32_t type, uint32_t value) { table.Lookup(kKeyA) = {kKeyA, type, value}; }
  KeyAssignment EntryOfKey() { return table.Lookup(kKeyA); }

  std::unique_ptr<CDlgSetting> Open(uint8_t key = kKeyA) {
    auto dialog = std::make_unique<CDlgSetting>(services, key, nullptr);
    dialog->show();
    PumpEvents();
    return dialog;
  }

  static void Click(QWidget& button) { QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5)); }
  static void ClickLine(CListBoxEx& list, int line) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(line)).center());
    PumpEvents();  // the list posts its notification
  }
  // Runs the dialog modally with the actions queued before; a safety timer ends a run nothing ends.
  static int RunModal(CDlgSetting& dialog, const std::function<void()>& actions) {
    QTimer::singleShot(0, &dialog, actions);
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(99); });
    return dialog.exec();
  }

  // What the main window received so far, after the queue ran.
  std::vector<Posted> MainMessages() {
    PumpEvents();
    return received;
  }

  std::string exeDir;
  testing::TestSkins skins;
  std::unique_ptr<RecordedHook> hook;
  RecordingMessageBox messageBox;
  CKeyAssignTable table{messageBox};
  SettingsImage settings;
  MemoryRegistry registry;
  std::vector<Posted> received;
  MessageWindow mainWindow{u"KeyDialogTestMain", [this](uint32_t msg, uint64_t w, int64_t l) {
                             received.push_back({msg, w, l});
                             return int64_t{0};
                           }};
  KeyDialogServices services{"", table, settings, registry, mainWindow.Handle()};

  void TearDown() override { SetCurrentKeyboardLayout(nullptr); }
};

// Fills services.exeDir once the folder exists.
class KeyDialogPagesTest : public KeyDialogTest {
 protected:
  void SetUp() override {
    KeyDialogTest::SetUp();
    services.exeDir = exeDir;
  }
};

// ---- the dialog
// --------------------------------------------------------------------------------------------

TEST_F(KeyDialogPagesTest, OpensOnThePageOfTheKeysType) {
  struct Case {
    uint32_t type;
    int page;
  };
  for (const Case c : {Case{1, 4}, Case{2, 3}, Case{3, 5}, Case{4, 2}, Case{5, 4}, Case{6, 3}, Case{7, 4},
                       Case{8, 1}, Case{9, 1}, Case{10, 0}, Case{0, 0}}) {
    SetEntry(c.type, 0);
    auto dialog = Open();
    EXPECT_EQ(dialog->CurrentPage(), c.page == 0 ? 1 : c.page) << c.type;
    for (int n = 1; n <= 5; ++n) {
      EXPECT_EQ(dialog->Tab(n).IsChecked(), n == c.page) << "type " << c.type << " tab " << n;
      EXPECT_EQ(dialog->Page(n).isVisible(), n == c.page) << "type " << c.type << " page " << n;
    }
    // Any tab still shows its page.
    if (c.page == 0) {
      Click(dialog->Tab(3));
      EXPECT_TRUE(dialog->BasePage().isVisible());
      EXPECT_TRUE(dialog->Tab(3).IsChecked());
    }
  }
}

TEST_F(KeyDialogPagesTest, HookCallsInTheirOrderFromLoadingToUnloading) {
  SetEntry(TypeEdit, 3);  // opens on the base page
  auto dialog = Open();
  const std::string macro = std::to_string(dialog->MacroPage().Handle());
  const std::string single = std::to_string(dialog->SingleCombPage().Handle());
  const std::string self = std::to_string(dialog->Handle());
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) installhook(0) setwindowhwnd(" + macro + ") setwindowhwnd(" +
                              single + ") SetHookStatus(0) setwindowhwnd(" + self + ") ");
  Click(dialog->Tab(1));
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) setwindowhwnd(" + self + ") setwindowhwnd(" + single + ") ");
  Click(dialog->Tab(2));
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) setwindowhwnd(" + self + ") setwindowhwnd(" + macro + ") ");
  for (int n : {3, 4, 5}) {
    Click(dialog->Tab(n));
    EXPECT_EQ(hook->Take(), "SetHookStatus(0) setwindowhwnd(" + self + ") ") << n;
  }
  dialog->SwitchPage(7);  // counts as page 1
  EXPECT_EQ(dialog->CurrentPage(), 1);
  hook->Take();
  // The macro page lets go of the hook, then the dialog does, before the library is unloaded.
  dialog.reset();
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) removehook() SetHookStatus(0) removehook() ");
}

TEST_F(KeyDialogPagesTest, WithATypeOutsideTheTableTheSingleKeyPageStaysTheTarget) {
  SetEntry(12, 0);
  auto dialog = Open();
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) installhook(0) setwindowhwnd(" +
                              std::to_string(dialog->MacroPage().Handle()) + ") setwindowhwnd(" +
                              std::to_string(dialog->SingleCombPage().Handle()) + ") ");
}

TEST_F(KeyDialogTest, MissingEntryPointsAndAMissingLibraryAreSkipped) {
  // Only SetHookStatus and removehook.
  Prepare(J6_RECORDING_KEYCATCH_PARTIAL_DIR);
  services.exeDir = exeDir;
  SetEntry(TypeMouse, 1);
  {
    auto dialog = Open();
    Click(dialog->Tab(1));
    EXPECT_EQ(hook->Take(), "SetHookStatus(0) SetHookStatus(0) SetHookStatus(0) ");
  }
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) removehook() SetHookStatus(0) removehook() ");

  // No library at all: the dialog and its pages still work.
  fs::remove(exeDir + "KeyCatch.so");
  auto dialog = Open();
  Click(dialog->Tab(1));
  Click(dialog->Tab(5));
  ClickLine(dialog->MousePage().List(), 1);
  Click(dialog->OkButton());
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMouse, 2}));
}

TEST_F(KeyDialogPagesTest, OkEndsTheModalRunAndOnlyTheVisiblePageWrites) {
  SetEntry(TypeMouse, 1);
  CDlgSetting dialog(services, kKeyA, nullptr);
  const int result = RunModal(dialog, [&] {
    ClickLine(dialog.MousePage().List(), 2);  // a choice on the mouse page, then away from it
    Click(dialog.Tab(4));
    Click(dialog.MediaPage().Button(6));
    Click(dialog.Tab(3));
    ClickLine(dialog.BasePage().List(), 9);
    Click(dialog.OkButton());
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeBase, 9}));
  EXPECT_EQ(dialog.MousePage().Position(), -1);
  EXPECT_EQ(dialog.MediaPage().Position(), -1);
  EXPECT_FALSE(dialog.MediaPage().Button(6).IsChecked());
  EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kKeyAssignedMessage, 0, kKeyA}}));
  EXPECT_EQ(table.Lookup(kOtherKey).type, TypeDefault);
}

TEST_F(KeyDialogPagesTest, CancelCloseButtonAndWmCloseWriteNothing) {
  SetEntry(TypeMouse, 1);
  for (int way = 0; way < 3; ++way) {
    CDlgSetting dialog(services, kKeyA, nullptr);
    const int result = RunModal(dialog, [&] {
      ClickLine(dialog.MousePage().List(), 4);
      if (way == 0) Click(dialog.CancelButton());
      if (way == 1) Click(dialog.CloseButton());
      if (way == 2) PostMessage(FindWindow(u"5570K_CDlgSetting"), kWmClose, 0, 0);
    });
    EXPECT_EQ(result, QDialog::Rejected) << way;
    EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMouse, 1})) << way;
  }
  EXPECT_TRUE(MainMessages().empty());
}

TEST_F(KeyDialogPagesTest, EnterEscapeAndSpaceEndNothing) {
  SetEntry(TypeMouse, 1);
  CDlgSetting dialog(services, kKeyA, nullptr);
  bool stillOpen = false;
  const int result = RunModal(dialog, [&] {
    for (QWidget* target : std::initializer_list<QWidget*>{
             &dialog, &dialog.OkButton(), &dialog.CancelButton(), dialog.MousePage().List().viewport()}) {
      target->setFocus();
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QTest::keyClick(target, key);
      }
    }
    PumpEvents();
    stillOpen = dialog.isVisible();
    Click(dialog.CancelButton());
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(MainMessages().empty());
}

TEST_F(KeyDialogPagesTest, KeyEventsReachingTheDialogAreIgnored) {
  SetEntry(TypeMouse, 1);
  auto dialog = Open();
  PostMessage(dialog->Handle(), 0x40A, 0x41, 0);
  PumpEvents();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMouse, 1}));
}

TEST_F(KeyDialogPagesTest, PaintsItsSkinAndTexts) {
  SetEntry(TypeMouse, 1);
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "5570K_CDlgSetting");
  EXPECT_EQ(dialog->size(), ToQSize(skin::setting_dialog::kSize));
  EXPECT_EQ(dialog->KeyName(), "A");
  const QImage shown = testing::Grab(*dialog);
  namespace geo = skin::setting_dialog;
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kKeyLabelText), QColor(233, 85, 19), 40));
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kKeyNameText), QColor(233, 85, 19), 40));
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kTitleText), QColor(88, 95, 105), 30));
  // The key label stands against the right edge of its rectangle; the fullwidth colon, last, sits in
  // the middle of its wide cell.
  const QRect label = testing::InkBounds(testing::Cut(shown, ToQRect(geo::kKeyLabelText)),
                                         testing::Cut(skins.normal, ToQRect(geo::kKeyLabelText)));
  ASSERT_FALSE(label.isNull());
  EXPECT_GE(label.right(), geo::kKeyLabelText.Width() - 10);
  // The pages sit in their area, each drawn from its own skin.
  EXPECT_EQ(dialog->MousePage().geometry(), ToQRect(geo::kPageArea));
}

// ---- base page
// ---------------------------------------------------------------------------------------------

TEST_F(KeyDialogPagesTest, BaseLinesStoreEditOrWindowFunctions) {
  struct Case {
    int line;
    KeyAssignment stored;
  };
  for (const Case c : {Case{9, {kKeyA, TypeBase, 9}}, Case{8, {kKeyA, TypeEdit, 8}},
                       Case{0, {kKeyA, TypeEdit, 0}}, Case{13, {kKeyA, TypeBase, 13}}}) {
    SetEntry(TypeEdit, 1);
    received.clear();
    auto dialog = Open();
    EXPECT_EQ(dialog->BasePage().List().GetCurSel(), 1);
    ASSERT_EQ(dialog->BasePage().List().count(), 14);
    ClickLine(dialog->BasePage().List(), c.line);
    Click(dialog->OkButton());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(EntryOfKey(), c.stored) << c.line;
    EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kKeyAssignedMessage, 0, kKeyA}}));
  }
  EXPECT_EQ(ToQString(LangText(LangKey::str_swap)), Open()->BasePage().List().ItemText(9));
}

TEST_F(KeyDialogPagesTest, BaseShowsTheStoredLine) {
  struct Case {
    uint32_t type;
    uint32_t value;
    int line;
  };
  for (const Case c : {Case{TypeEdit, 8, 8}, Case{TypeBase, 9, 9}, Case{TypeBase, 13, 13},
                       Case{TypeEdit, 14, -1}, Case{TypeBase, 200, -1}}) {
    SetEntry(c.type, c.value);
    auto dialog = Open();
    EXPECT_EQ(dialog->BasePage().List().GetCurSel(), c.line) << c.type << "/" << c.value;
    EXPECT_EQ(dialog->BasePage().Position(), c.line);
  }
  // A value beyond the lines leaves the page's choice as it was.
  SetEntry(TypeEdit, 2);
  auto dialog = Open();
  table.Lookup(kKeyA).value = 30;
  Click(dialog->Tab(5));
  Click(dialog->Tab(3));
  EXPECT_EQ(dialog->BasePage().List().GetCurSel(), 2);
  // Other types show nothing chosen.
  table.Lookup(kKeyA) = {kKeyA, TypeMouse, 1};
  Click(dialog->Tab(3));
  EXPECT_EQ(dialog->BasePage().List().GetCurSel(), -1);
  // OK with nothing chosen makes the key unassigned.
  Click(dialog->OkButton());
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeDefault, 0}));
}

TEST_F(KeyDialogPagesTest, RestoreOnBaseOrMouseUnassignsAtOnceEvenIfCancelled) {
  for (const uint32_t type : {uint32_t{TypeBase}, uint32_t{TypeMouse}}) {
    SetEntry(type, type == TypeBase ? 10u : 4u);
    received.clear();
    auto dialog = Open();
    Click(dialog->RestoreButton());
    EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeDefault, 0})) << type;
    CListBoxEx& list = type == TypeBase ? dialog->BasePage().List() : dialog->MousePage().List();
    EXPECT_EQ(list.GetCurSel(), -1);
    Click(dialog->CancelButton());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(EntryOfKey().type, TypeDefault);
    EXPECT_TRUE(MainMessages().empty()) << "no 0x60E from Restore";
  }
}

// ---- mouse page
// --------------------------------------------------------------------------------------------

TEST_F(KeyDialogPagesTest, MouseLinesStoreTheirButtonBits) {
  const std::vector<uint32_t> values{1, 2, 4, 16, 8, 10};
  for (int line = 0; line < 6; ++line) {
    SetEntry(TypeDefault, 0);
    auto dialog = Open();
    Click(dialog->Tab(5));
    ClickLine(dialog->MousePage().List(), line);
    Click(dialog->OkButton());
    EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMouse, values[static_cast<size_t>(line)]})) << line;
  }
}

TEST_F(KeyDialogPagesTest, MouseShowsTheStoredValue) {
  struct Case {
    uint32_t value;
    int line;
  };
  for (const Case c : {Case{8, 4}, Case{16, 3}, Case{10, 5}, Case{1, 0}, Case{3, -1}, Case{0, -1}}) {
    SetEntry(TypeMouse, c.value);
    auto dialog = Open();
    EXPECT_EQ(dialog->MousePage().List().GetCurSel(), c.line) << c.value;
  }
  // A stored 0 leaves the choice as it was.
  SetEntry(TypeMouse, 2);
  auto dialog = Open();
  ASSERT_EQ(dialog->MousePage().List().GetCurSel(), 1);
  table.Lookup(kKeyA).value = 0;
  Click(dialog->Tab(3));
  Click(dialog->Tab(5));
  EXPECT_EQ(dialog->MousePage().List().GetCurSel(), 1);
  Click(dialog->OkButton());
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMouse, 2}));
}

// ---- media page
// --------------------------------------------------------------------------------------------

TEST_F(KeyDialogPagesTest, MediaButtonsHaveTooltipsAndStoreTheirIndex) {
  SetEntry(TypeDefault, 0);
  auto dialog = Open();
  ASSERT_TRUE(dialog->MediaPage().isVisible());
  EXPECT_EQ(dialog->MediaPage().Button(0).toolTip(), ToQString(LangText(LangKey::str_players)));
  EXPECT_EQ(dialog->MediaPage().Button(9).toolTip(), ToQString(LangText(LangKey::str_forword)));
  EXPECT_EQ(dialog->MediaPage().Button(17).toolTip(), ToQString(LangText(LangKey::str_cal)));
  for (int i = 0; i < CDlgMedia::kButtonCount; ++i) {
    EXPECT_TRUE(dialog->MediaPage().Button(i).Caption().isEmpty());
    EXPECT_EQ(dialog->MediaPage().Button(i).geometry(),
              ToQRect(skin::media_page::kButtons[static_cast<size_t>(i)]));
    EXPECT_FALSE(dialog->MediaPage().Button(i).IsChecked());
  }
  Click(dialog->MediaPage().Button(3));
  Click(dialog->MediaPage().Button(17));
  for (int i = 0; i < CDlgMedia::kButtonCount; ++i)
    EXPECT_EQ(dialog->MediaPage().Button(i).IsChecked(), i == 17);
  Click(dialog->OkButton());
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMedia, 17}));
  EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kKeyAssignedMessage, 0, kKeyA}}));
}

TEST_F(KeyDialogPagesTest, MediaShowsTheStoredValue) {
  struct Case {
    uint32_t type;
    uint32_t value;
    int checked;
  };
  for (const Case c : {Case{TypeMedia, 4, 4}, Case{TypeMedia, 0, 0}, Case{TypeMedia, 17, 17},
                       Case{TypeMedia, 18, -1}, Case{TypeMedia2, 4, -1}, Case{TypeDefault, 0, -1}}) {
    SetEntry(c.type, c.value);
    auto dialog = Open();
    ASSERT_TRUE(dialog->MediaPage().isVisible());
    for (int i = 0; i < CDlgMedia::kButtonCount; ++i) {
      EXPECT_EQ(dialog->MediaPage().Button(i).IsChecked(), i == c.checked)
          << c.type << "/" << c.value << " " << i;
    }
    // OK without a new choice writes what is shown: the value, or type 1.
    Click(dialog->OkButton());
    const KeyAssignment expected = c.checked < 0
                                       ? KeyAssignment{kKeyA, TypeDefault, 0}
                                       : KeyAssignment{kKeyA, TypeMedia, static_cast<uint32_t>(c.checked)};
    EXPECT_EQ(EntryOfKey(), expected);
  }
}

TEST_F(KeyDialogPagesTest, PressingTheChosenMediaButtonAgainUnassignsAtOnce) {
  SetEntry(TypeMedia, 5);
  received.clear();
  auto dialog = Open();
  Click(dialog->MediaPage().Button(5));
  EXPECT_FALSE(dialog->MediaPage().Button(5).IsChecked());
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeDefault, 0}));
  Click(dialog->CancelButton());
  EXPECT_EQ(EntryOfKey().type, TypeDefault);
  EXPECT_TRUE(MainMessages().empty());
}

TEST_F(KeyDialogPagesTest, RestoreOnMediaForgetsTheChoiceButWritesNothing) {
  SetEntry(TypeMedia, 5);
  auto dialog = Open();
  Click(dialog->MediaPage().Button(7));
  Click(dialog->RestoreButton());
  for (int i = 0; i < CDlgMedia::kButtonCount; ++i) EXPECT_FALSE(dialog->MediaPage().Button(i).IsChecked());
  Click(dialog->CancelButton());
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMedia, 5}));
}

}  // namespace
}  // namespace j6
