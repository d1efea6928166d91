// The key assignment dialog with its base, media and mouse pages: clicks on the real widgets, then OK or
// Cancel, and the key table and the main window's messages read back. A recording stand-in for the key
// hook library lies beside the dialog, so the order of the calls into it can be read too.
#include "tests/support/key_dialog_fixture.h"

namespace j6 {
namespace {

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
      EXPECT_EQ(Child<CGDIBitmapBtn>(*dialog, TabName(n)).IsChecked(), n == c.page)
          << "type " << c.type << " tab " << n;
      EXPECT_EQ(dialog->Page(n).isVisible(), n == c.page) << "type " << c.type << " page " << n;
    }
    // Any tab still shows its page.
    if (c.page == 0) {
      Click(Child<CGDIBitmapBtn>(*dialog, TabName(3)));
      EXPECT_TRUE(dialog->BasePage().isVisible());
      EXPECT_TRUE(Child<CGDIBitmapBtn>(*dialog, TabName(3)).IsChecked());
    }
  }
}

TEST_F(KeyDialogPagesTest, HookCallsInTheirOrderFromLoadingToUnloading) {
  SetEntry(TypeEdit, 3);  // opens on the base page
  auto dialog = Open();
  const std::string macro = std::to_string(dialog->MacroPage().Handle());
  const std::string single = std::to_string(dialog->SingleCombPage().Handle());
  const std::string self = std::to_string(dialog->Handle());
  // The single key page starts in single key mode, which ends a combination capture: reporting off.
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) installhook(0) setwindowhwnd(" + macro + ") setwindowhwnd(" +
                              single + ") SetHookStatus(0) SetHookStatus(0) setwindowhwnd(" + self + ") ");
  // Showing it stops both captures and sets its mode again, each switching reporting off, before it
  // becomes the target.
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(1)));
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) setwindowhwnd(" + self +
                              ") SetHookStatus(0) SetHookStatus(0) SetHookStatus(0) setwindowhwnd(" + single +
                              ") ");
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(2)));
  // Shown, the macro page ends any recording of its own (reporting off) before it becomes the target.
  EXPECT_EQ(hook->Take(),
            "SetHookStatus(0) setwindowhwnd(" + self + ") SetHookStatus(0) setwindowhwnd(" + macro + ") ");
  for (int n : {3, 4, 5}) {
    Click(Child<CGDIBitmapBtn>(*dialog, TabName(n)));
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
                              std::to_string(dialog->SingleCombPage().Handle()) + ") SetHookStatus(0) ");
}

TEST_F(KeyDialogTest, MissingEntryPointsAndAMissingLibraryAreSkipped) {
  // Only SetHookStatus and removehook.
  Prepare(J6_RECORDING_KEYCATCH_PARTIAL_DIR);
  services.exeDir = exeDir;
  SetEntry(TypeMouse, 1);
  {
    auto dialog = Open();
    Click(Child<CGDIBitmapBtn>(*dialog, TabName(1)));
    EXPECT_EQ(hook->Take(),
              "SetHookStatus(0) SetHookStatus(0) SetHookStatus(0) SetHookStatus(0) SetHookStatus(0) "
              "SetHookStatus(0) SetHookStatus(0) ");
  }
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) removehook() SetHookStatus(0) removehook() ");

  // No library at all: the dialog and its pages still work.
  fs::remove(exeDir + "KeyCatch.so");
  auto dialog = Open();
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(1)));
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(5)));
  ClickLine(dialog->MousePage().List(), 1);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMouse, 2}));
}

TEST_F(KeyDialogPagesTest, OkEndsTheModalRunAndOnlyTheVisiblePageWrites) {
  SetEntry(TypeMouse, 1);
  CDlgSetting dialog(services, kKeyA, nullptr);
  const int result = RunModal(dialog, [&] {
    ClickLine(dialog.MousePage().List(), 2);  // a choice on the mouse page, then away from it
    Click(Child<CGDIBitmapBtn>(dialog, TabName(4)));
    Click(dialog.MediaPage().Button(6));
    Click(Child<CGDIBitmapBtn>(dialog, TabName(3)));
    ClickLine(dialog.BasePage().List(), 9);
    Click(Child<CGDIBitmapBtn>(dialog, "okButton"));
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
      if (way == 0) Click(Child<CGDIBitmapBtn>(dialog, "cancelButton"));
      if (way == 1) Click(Child<CGDIBitmapBtn>(dialog, "closeButton"));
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
    for (QWidget* target : std::initializer_list<QWidget*>{&dialog, &Child<CGDIBitmapBtn>(dialog, "okButton"),
                                                           &Child<CGDIBitmapBtn>(dialog, "cancelButton"),
                                                           dialog.MousePage().List().viewport()}) {
      target->setFocus();
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QTest::keyClick(target, key);
      }
    }
    PumpEvents();
    stillOpen = dialog.isVisible();
    Click(Child<CGDIBitmapBtn>(dialog, "cancelButton"));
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
  // Found on the bus by its class's name; the desktop shows its caption.
  EXPECT_EQ(FindWindow(kSettingDialogTitle), dialog->Handle());
  EXPECT_EQ(dialog->windowTitle(), "Key Assignment");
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
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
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
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(5)));
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(3)));
  EXPECT_EQ(dialog->BasePage().List().GetCurSel(), 2);
  // Other types show nothing chosen.
  table.Lookup(kKeyA) = {kKeyA, TypeMouse, 1};
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(3)));
  EXPECT_EQ(dialog->BasePage().List().GetCurSel(), -1);
  // OK with nothing chosen makes the key unassigned.
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeDefault, 0}));
}

TEST_F(KeyDialogPagesTest, RestoreOnBaseOrMouseUnassignsAtOnceEvenIfCancelled) {
  for (const uint32_t type : {uint32_t{TypeBase}, uint32_t{TypeMouse}}) {
    SetEntry(type, type == TypeBase ? 10u : 4u);
    received.clear();
    auto dialog = Open();
    Click(Child<CGDIBitmapBtn>(*dialog, "restoreButton"));
    EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeDefault, 0})) << type;
    CListBoxEx& list = type == TypeBase ? dialog->BasePage().List() : dialog->MousePage().List();
    EXPECT_EQ(list.GetCurSel(), -1);
    Click(Child<CGDIBitmapBtn>(*dialog, "cancelButton"));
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
    Click(Child<CGDIBitmapBtn>(*dialog, TabName(5)));
    ClickLine(dialog->MousePage().List(), line);
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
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
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(3)));
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(5)));
  EXPECT_EQ(dialog->MousePage().List().GetCurSel(), 1);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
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
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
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
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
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
  Click(Child<CGDIBitmapBtn>(*dialog, "cancelButton"));
  EXPECT_EQ(EntryOfKey().type, TypeDefault);
  EXPECT_TRUE(MainMessages().empty());
}

TEST_F(KeyDialogPagesTest, RestoreOnMediaForgetsTheChoiceButWritesNothing) {
  SetEntry(TypeMedia, 5);
  auto dialog = Open();
  Click(dialog->MediaPage().Button(7));
  Click(Child<CGDIBitmapBtn>(*dialog, "restoreButton"));
  for (int i = 0; i < CDlgMedia::kButtonCount; ++i) EXPECT_FALSE(dialog->MediaPage().Button(i).IsChecked());
  Click(Child<CGDIBitmapBtn>(*dialog, "cancelButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeMedia, 5}));
}

}  // namespace
}  // namespace j6
