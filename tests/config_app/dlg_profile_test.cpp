// The profile page: selection, in-place editing, the name checks, the program chooser, import and export,
// the index on every way out, and the main window taking the chosen row.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "config/app/dlg_profile.h"
#include "config/controls/qt_file_dialogs.h"
#include "platform/ini/private_profile.h"
#include "tests/config_app/config_fixture.h"
#include "tests/support/find_child.h"
#include "tests/support/scratch_dir.h"

namespace j6::testing {
namespace {

namespace fs = std::filesystem;

class ProfilePageTest : public ::testing::Test {
 protected:
  ProfilePageTest()
      : env(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        store(ProfilePaths(env.profileFolder, LangText(LangKey::str_profile_title)), layout, &env.messageBox),
        keyTable(env.messageBox) {
    WriteTestSkins(env.exeDir, "Profile", QSize(470, 302), /*withAlternates=*/true);
    EXPECT_EQ(LoadKeyLayout(layout, env.exeDir).count, kKeyCount);
    KeySettingBytes scratch{};
    keyTable.BuildDefaults(layout, scratch);
    for (int slot = 0; slot < kProfileSlotCount; ++slot) store.ResolveSlot(slot);
  }

  CDlgProfile& Open(int slot) {
    page = std::make_unique<CDlgProfile>(
        ProfilePageServices{env.exeDir, store, keyTable, env.messageBox, env.fileDialogs}, slot);
    page->open();
    PumpEvents();
    return *page;
  }
  void Press(CProfileList& list, CProfileList::Cell cell) {
    QTest::mouseClick(&list.CellButton(cell), Qt::LeftButton);
  }
  QLineEdit& StartEditing(CProfileList& list, CProfileList::Cell cell) {
    QTest::mouseDClick(&list.CellButton(cell), Qt::LeftButton);
    EXPECT_NE(list.Editor(cell), nullptr);
    return *list.Editor(cell);
  }
  std::u16string IndexEntry(int slot) {
    return GetPrivateProfileString(kIndexSection, IndexKey(slot), u"",
                                   FileSystemPath(store.Paths().IndexFile()));
  }

  ConfigFixture env;
  KeyLayout layout{};
  ProfileStore store;
  CKeyAssignTable keyTable;
  std::unique_ptr<CDlgProfile> page;
};

TEST_F(ProfilePageTest, OpensWithTheCurrentSlotSelectedAndAPressSelectsAnother) {
  CDlgProfile& p = Open(2);
  EXPECT_EQ(p.windowTitle(), ToQString(LangText(LangKey::str_profile_title)));  // not its class's name
  for (int i = 0; i < kProfileSlotCount; ++i) {
    EXPECT_EQ(p.List(i).IsSelected(), i == 2) << i;
    EXPECT_EQ(p.List(i).CellButton(CProfileList::kName).IsChecked(), i == 2) << i;
    EXPECT_EQ(p.List(i).objectName(), QStringLiteral("Pro%1").arg(i));
  }
  Press(p.List(5), CProfileList::kNote);
  EXPECT_EQ(p.SelectedSlot(), 5);
  EXPECT_FALSE(p.List(2).IsSelected());
  EXPECT_TRUE(p.List(5).IsSelected());
}

TEST_F(ProfilePageTest, NameEditorTakesFifteenCharactersAndCommitsWhenAnotherRowIsPressed) {
  CDlgProfile& p = Open(0);
  QLineEdit& editor = StartEditing(p.List(1), CProfileList::kName);
  EXPECT_TRUE(editor.isVisible());
  editor.clear();
  QTest::keyClicks(&editor, QStringLiteral("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(editor.text(), QStringLiteral("ABCDEFGHIJKLMNO"));
  editor.setText(QStringLiteral("Gaming"));
  Press(p.List(3), CProfileList::kName);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(p.List(1).CellButton(CProfileList::kName).Caption(), QStringLiteral("Gaming"));
  EXPECT_EQ(FileTitle(p.List(1).Row().Path()), u"Gaming");
  EXPECT_TRUE(env.messageBox.shown.empty());
}

TEST_F(ProfilePageTest, EmptyOrClashingNamesAreRefusedAndTheCellKeepsItsText) {
  CDlgProfile& p = Open(0);
  const QString before = p.List(1).CellButton(CProfileList::kName).Caption();
  const std::u16string path = p.List(1).Row().Path();
  const std::u16string otherName = p.List(4).Row().Name();
  // A stray file of the folder counts too.
  std::ofstream(FileSystemPath(WithFileTitle(path, u"Stray"))) << "x";
  for (const QString& name : {QString(), ToQString(otherName), QStringLiteral("Stray")}) {
    QLineEdit& editor = StartEditing(p.List(1), CProfileList::kName);
    editor.setText(name);
    p.List(1).CommitEdits();
    EXPECT_EQ(p.List(1).CellButton(CProfileList::kName).Caption(), before) << name.toStdString();
    EXPECT_EQ(p.List(1).Row().Path(), path);
  }
  EXPECT_EQ(env.messageBox.shown.size(), 3u);
}

TEST_F(ProfilePageTest, AutomaticSwitchingTogglesAndIsWrittenOnlyOnOk) {
  CDlgProfile& p = Open(0);
  const uint32_t start = p.List(0).Row().AutoSwitch();
  const auto fileBefore = fs::last_write_time(FileSystemPath(p.List(0).Row().Path()));
  Press(p.List(0), CProfileList::kAutoSwitch);
  EXPECT_NE(p.List(0).Row().AutoSwitch(), start);
  EXPECT_TRUE(p.List(0).CellButton(CProfileList::kAutoSwitch).IsAlternate());
  Press(p.List(0), CProfileList::kAutoSwitch);
  EXPECT_EQ(p.List(0).Row().AutoSwitch(), start);
  EXPECT_EQ(fs::last_write_time(FileSystemPath(p.List(0).Row().Path())), fileBefore);
}

TEST_F(ProfilePageTest, ProgramChooserStartsInAnExistingFolderAndStoresTheResolvedFile) {
  const std::string dir = (testing::ScratchDir("programs") + "/");
  std::ofstream(dir + "real-game") << "#!";
  fs::create_symlink(dir + "real-game", dir + "game-link");
  env.fileDialogs.answers.push_back(dir + "game-link");
  CDlgProfile& p = Open(0);
  QTest::mouseDClick(&p.List(2).CellButton(CProfileList::kProgram), Qt::LeftButton);
  ASSERT_EQ(env.fileDialogs.asked.size(), 1u);
  const FileDialogOptions& options = env.fileDialogs.asked[0].options;
  EXPECT_TRUE(fs::is_directory(options.startFolder));
  EXPECT_TRUE(options.defaultSuffix.empty());
  EXPECT_EQ(p.List(2).Row().ProgramPath(), ProgramPath(dir + "real-game"));
  EXPECT_EQ(p.List(2).CellButton(CProfileList::kProgram).Caption(), QStringLiteral("real-game"));
  EXPECT_TRUE(p.List(2).IsSelected());
}

TEST_F(ProfilePageTest, ImportThenCancelWritesNoRowButTheIndexNamesTheImportedFile) {
  const std::string imported = (testing::ScratchDir("import") + "/") + "Other.pro";
  fs::copy_file(FileSystemPath(store.Paths().DefaultFile(0)), imported);
  env.fileDialogs.answers.push_back(imported);
  CDlgProfile& p = Open(4);
  QTest::mouseClick(&p.ImportButton(), Qt::LeftButton);
  EXPECT_EQ(p.List(4).Row().Path(), ProgramPath(imported));
  EXPECT_EQ(env.fileDialogs.asked[0].options.defaultSuffix, u"pro");
  QTest::mouseClick(&p.CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(p.Result());
  EXPECT_EQ(IndexEntry(4), ProgramPath(imported));
}

TEST_F(ProfilePageTest, ExportWritesTheRowWithItsUnconfirmedEdits) {
  const std::string target = (testing::ScratchDir("export") + "/") + "Out.pro";
  env.fileDialogs.answers.push_back(target);
  CDlgProfile& p = Open(0);
  QLineEdit& editor = StartEditing(p.List(0), CProfileList::kNote);
  editor.setText(QStringLiteral("for work"));
  QTest::mouseClick(&p.ExportButton(), Qt::LeftButton);
  ASSERT_TRUE(fs::exists(target));
  ProfileRow row;
  ASSERT_TRUE(store.ImportRow(row, ProgramPath(target)));
  EXPECT_EQ(row.Note(), u"for work");
  EXPECT_TRUE(env.fileDialogs.asked[0].options.confirmOverwrite);
}

// Runs act on the file dialog once the page has opened it modally.
void WhenTheFileDialogOpens(std::function<void(QFileDialog&)> act) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(*dialog);
  });
  poll->start(10);
}

// A dialog the key did not end would leave the test waiting for ever.
void EndIfStillOpen(QFileDialog& dialog, const char* key) {
  if (!dialog.isVisible()) return;
  ADD_FAILURE() << key << " did not end the file dialog";
  dialog.reject();
}

TEST_F(ProfilePageTest, TheStandardFileDialogTakesSpaceEnterAndEscape) {
  CQtFileDialogs realDialogs;
  page = std::make_unique<CDlgProfile>(
      ProfilePageServices{env.exeDir, store, keyTable, env.messageBox, realDialogs}, 0);
  page->open();
  PumpEvents();
  const fs::path folder = FileSystemPath(store.Paths().ProfileDir());

  // Escape cancels: nothing is written.
  bool typed = false;
  WhenTheFileDialogOpens([&](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("gone"));
    QTest::keyClick(name, Qt::Key_Escape);
    typed = true;
    EndIfStillOpen(dialog, "Escape");
  });
  QTest::mouseClick(&page->ExportButton(), Qt::LeftButton);
  EXPECT_TRUE(typed);
  EXPECT_FALSE(fs::exists(folder / "gone.pro"));
  EXPECT_EQ(QApplication::activeModalWidget(), page.get());

  // The name takes its space, and Enter saves under it with the suffix added.
  QString shown;
  WhenTheFileDialogOpens([&](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->clear();
    QTest::keyClicks(name, QStringLiteral("my game"));
    shown = name->text();
    QTest::keyClick(name, Qt::Key_Return);
    EndIfStillOpen(dialog, "Enter");
  });
  QTest::mouseClick(&page->ExportButton(), Qt::LeftButton);
  EXPECT_EQ(shown, QStringLiteral("my game"));
  EXPECT_TRUE(fs::exists(folder / "my game.pro"));
  ProfileRow row;
  EXPECT_TRUE(store.ImportRow(row, ProgramPath((folder / "my game.pro").string())));
}

TEST_F(ProfilePageTest, OkHandsBackTheSelectedRowAndWritesRowsAndIndex) {
  CDlgProfile& p = Open(0);
  Press(p.List(3), CProfileList::kName);
  QTest::mouseClick(&p.OkButton(), Qt::LeftButton);
  ASSERT_TRUE(p.Result());
  EXPECT_EQ(p.Result()->slot, 3);
  EXPECT_EQ(p.Result()->row.Path(), store.Paths().DefaultFile(3));
  EXPECT_EQ(IndexEntry(3), store.Paths().DefaultFile(3));
}

// The main window with the real page.
class MainWindowProfileTest : public ::testing::Test {
 protected:
  MainWindowProfileTest() : env(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    WriteTestSkins(env.exeDir, "Profile", QSize(470, 302), /*withAlternates=*/true);
  }
  ConfigFixture env;
};

TEST_F(MainWindowProfileTest, TheChosenRowBecomesTheCurrentProfileAndTheCellsAreReleased) {
  ConfigServices services = env.Services();
  services.runProfilePage = {};
  C5570K_ConfigDlg w(services);
  ASSERT_TRUE(w.Initialise());
  w.open();
  PumpEvents();
  const int writes = env.registry.WriteCount();
  WhenModalOpens([](QWidget& modal) {
    auto& page = dynamic_cast<CDlgProfile&>(modal);
    QTest::mouseClick(&page.List(3).CellButton(CProfileList::kAutoSwitch), Qt::LeftButton);
    QTest::mouseClick(&page.OkButton(), Qt::LeftButton);
  });
  QTest::mousePress(&Child<CBitmapBtnExEx>(w, "profileNoteCell"), Qt::LeftButton);
  EXPECT_EQ(w.CurrentSlot(), 3);
  const ProfilePaths paths(env.profileFolder, LangText(LangKey::str_profile_title));
  EXPECT_EQ(Child<CBitmapBtnExEx>(w, "profileNameCell").Caption(), ToQString(paths.DefaultName(3)));
  EXPECT_TRUE(Child<CBitmapBtnExEx>(w, "profileAutoSwitchCell").IsAlternate());
  for (const char* cell :
       {"profileNameCell", "profileNoteCell", "profileProgramCell", "profileAutoSwitchCell"}) {
    EXPECT_FALSE(Child<CBitmapBtnExEx>(w, cell).IsChecked()) << cell;
  }
  // The hive learns the slot only with the next OK or Apply.
  EXPECT_EQ(env.registry.WriteCount(), writes);
  QTest::mouseRelease(&Child<CBitmapBtnExEx>(w, "profileNoteCell"), Qt::LeftButton);
}

TEST_F(MainWindowProfileTest, ARowThatCannotBeTakenLeavesTheWindowAsItWas) {
  env.profileFolder.clear();  // no profile folder: the rows have no files
  ConfigServices services = env.Services();
  services.runProfilePage = {};
  C5570K_ConfigDlg w(services);
  ASSERT_TRUE(w.Initialise());
  w.open();
  PumpEvents();
  const CurrentProfile before = w.Profile();
  const QString caption = Child<CBitmapBtnExEx>(w, "profileNameCell").Caption();
  WhenModalOpens([](QWidget& modal) {
    auto& page = dynamic_cast<CDlgProfile&>(modal);
    QTest::mouseClick(&page.List(5).CellButton(CProfileList::kName), Qt::LeftButton);
    QTest::mouseClick(&page.OkButton(), Qt::LeftButton);
  });
  QTest::mousePress(&Child<CBitmapBtnExEx>(w, "profileNameCell"), Qt::LeftButton);
  EXPECT_EQ(w.CurrentSlot(), 0);
  EXPECT_EQ(w.Profile(), before);
  EXPECT_EQ(Child<CBitmapBtnExEx>(w, "profileNameCell").Caption(), caption);
  QTest::mouseRelease(&Child<CBitmapBtnExEx>(w, "profileNameCell"), Qt::LeftButton);
}

}  // namespace
}  // namespace j6::testing
