// The profile page's side of the profile store: the seven rows, their edits, import, export, the index
// and taking a row as the current profile.
#include <gtest/gtest.h>

#include "core/profile_store.h"
#include "core/settings_store.h"
#include "profile_test_support.h"

namespace j6 {
namespace {

using testing::FileBytes;
using testing::ProfileTest;
using testing::U16;
namespace fs = std::filesystem;

class ProfilePage : public ProfileTest {
 protected:
  void SetUp() override {
    // The page opens after the main window's start-up, which made the folder and slot 0's file.
    ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  }

  size_t FilesIn(const fs::path& dir) const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  std::unique_ptr<SettingsImage> m_settings = std::make_unique<SettingsImage>();
  CurrentProfile m_current;
  ProfileRows m_rows;
};

TEST_F(ProfilePage, RowsShowTheirFilesAndMissingOnesAreCreatedInCodeOrder) {
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  for (int slot = 0; slot < 7; ++slot) {
    EXPECT_EQ(m_rows[slot].Path(), U16(DefaultFile(slot)));
    EXPECT_EQ(m_rows[slot].Name(), u"Profile " + Widen(std::to_string(slot + 1)));
    EXPECT_EQ(fs::file_size(DefaultFile(slot)), kProfileFileSize);
  }
  EXPECT_EQ(m_rows[0].Image().keys, LayoutOrderKeys());  // made by the main window
  EXPECT_EQ(m_rows[3].Image().keys, AscendingKeys());    // made by the page
  EXPECT_EQ(IndexEntry(3), u"<missing>");                // loading never writes the index
}

TEST_F(ProfilePage, ADeletedFileIsRecreatedAndTheIndexCorrectedOnClose) {
  const fs::path deleted = ProfileDir() / "Deleted.pro";
  SetIndexEntry(2, U16(deleted));
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  EXPECT_EQ(m_rows[2].Name(), u"Profile 3");
  EXPECT_EQ(m_rows[2].Path(), U16(DefaultFile(2)));
  EXPECT_TRUE(fs::exists(DefaultFile(2)));
  EXPECT_FALSE(fs::exists(deleted));
  EXPECT_EQ(IndexEntry(2), U16(deleted));
  m_store.WriteIndex(m_rows);  // the page closes, by any button
  EXPECT_EQ(IndexEntry(2), U16(DefaultFile(2)));
}

TEST_F(ProfilePage, RenamingWritesANewFileBesideTheOldOne) {
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  const auto before = FileBytes(DefaultFile(1));
  ASSERT_TRUE(m_rows[1].Rename(u"Gaming"));
  EXPECT_EQ(m_rows[1].Name(), u"Gaming");
  EXPECT_EQ(m_rows[1].Path(), U16(ProfileDir() / "Gaming.pro"));
  EXPECT_EQ(IndexEntry(1), u"<missing>");  // the index changes when the page closes

  m_store.WriteRows(m_rows);  // OK
  m_store.WriteIndex(m_rows);
  EXPECT_EQ(FileBytes(DefaultFile(1)), before);
  EXPECT_EQ(NameText(ReadBack(ProfileDir() / "Gaming.pro").name), u"Gaming");
  EXPECT_EQ(IndexEntry(1), U16(ProfileDir() / "Gaming.pro"));
}

TEST_F(ProfilePage, NamesThatWouldLeaveTheFolderAreRefused) {
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  const std::u16string path = m_rows[1].Path();
  for (std::u16string_view bad : {u"../../outside", u"..", u".", u"a/b", u"/tmp/x"}) {
    EXPECT_FALSE(m_rows[1].Rename(bad));
    EXPECT_EQ(m_rows[1].Path(), path);
    EXPECT_EQ(NameText(m_rows[1].Image().name), u"Profile 2");
  }
  EXPECT_FALSE(m_rows[1].Rename(std::u16string_view(u"a\0b", 3)));
  // Everything else is kept as typed.
  ASSERT_TRUE(m_rows[1].Rename(u"..x \u00e9\\y"));
  EXPECT_EQ(m_rows[1].Path(), U16(ProfileDir() / "..x \xC3\xA9\\y.pro"));
  m_store.WriteRows(m_rows);
  EXPECT_EQ(fs::file_size(ProfileDir() / "..x \xC3\xA9\\y.pro"), kProfileFileSize);
}

TEST_F(ProfilePage, EditsChangeTheImageAndReachTheFileOnlyWhenWritten) {
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  const auto before = FileBytes(DefaultFile(4));
  m_rows[4].SetNote(u"note");
  m_rows[4].SetProgram(u"/usr/games/tetris.bin");
  m_rows[4].SetAutoSwitch(true);
  EXPECT_EQ(m_rows[4].Note(), u"note");
  EXPECT_EQ(m_rows[4].ProgramFileName(), u"tetris.bin");
  EXPECT_EQ(m_rows[4].AutoSwitch(), 1u);
  EXPECT_EQ(FileBytes(DefaultFile(4)), before);

  m_store.WriteIndex(m_rows);  // Cancel: only the index
  EXPECT_EQ(FileBytes(DefaultFile(4)), before);
  ASSERT_TRUE(m_store.WriteRow(m_rows[4]));
  const tagProfileFile file = ReadBack(DefaultFile(4));
  EXPECT_EQ(NameText(file.note), u"note");
  EXPECT_EQ(NameText(file.program), u"/usr/games/tetris.bin");
  EXPECT_EQ(file.autoSwitch, 1u);
}

TEST_F(ProfilePage, AnImportedFileStaysInItsOwnFolder) {
  const fs::path elsewhere = m_root / "shared profiles";
  fs::create_directories(elsewhere);
  PutProfile(elsewhere / "Friend.pro", u"from a friend");
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  const size_t profileFiles = FilesIn(ProfileDir());

  ASSERT_TRUE(m_store.ImportRow(m_rows[4], U16(elsewhere / "Friend.pro")));
  EXPECT_EQ(m_rows[4].Name(), u"Friend");
  EXPECT_EQ(m_rows[4].Note(), u"from a friend");
  m_store.WriteIndex(m_rows);
  EXPECT_EQ(IndexEntry(4), U16(elsewhere / "Friend.pro"));
  EXPECT_EQ(FilesIn(ProfileDir()), profileFiles);

  // What cannot be read changes nothing.
  fs::create_directory(elsewhere / "Folder.pro");
  for (const char* name : {"Missing.pro", "Folder.pro"}) {
    EXPECT_FALSE(m_store.ImportRow(m_rows[4], U16(elsewhere / name)));
    EXPECT_EQ(m_rows[4].Path(), U16(elsewhere / "Friend.pro"));
  }
}

TEST_F(ProfilePage, ExportWritesTheRowAsEditedAndTheRowKeepsItsPath) {
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  ASSERT_TRUE(m_rows[0].Rename(u"Typed"));
  const fs::path target = m_root / "export.pro";
  ASSERT_TRUE(m_store.ExportRow(m_rows[0], U16(target)));
  EXPECT_EQ(NameText(ReadBack(target).name), u"Typed");
  EXPECT_EQ(m_rows[0].Path(), U16(ProfileDir() / "Typed.pro"));
  EXPECT_FALSE(m_store.ExportRow(m_rows[0], U16(ProfileDir())));  // a folder
}

// Both rows show the file; on OK the rows are written in order, then the selected row once more.
TEST_F(ProfilePage, TwoIndexEntriesNamingOneFile) {
  SetIndexEntry(3, U16(DefaultFile(1)));
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  EXPECT_EQ(m_rows[1].Path(), m_rows[3].Path());
  EXPECT_EQ(m_rows[3].Name(), u"Profile 2");
  EXPECT_FALSE(fs::exists(DefaultFile(3)));
  m_rows[1].SetNote(u"row 1");
  m_rows[3].SetNote(u"row 3");

  m_store.WriteRows(m_rows);
  EXPECT_EQ(NameText(ReadBack(DefaultFile(1)).note), u"row 3");
  ASSERT_TRUE(m_store.TakeRowAsCurrent(m_rows[1], 1, *m_settings, m_keyTable, m_current));
  EXPECT_EQ(NameText(ReadBack(DefaultFile(1)).note), u"row 1");
}

TEST_F(ProfilePage, TakingARowMakesItTheCurrentProfile) {
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  auto image = std::make_unique<tagProfileFile>(m_rows[5].Image());
  image->macros.fill(0x11);
  image->combinations.fill(0x22);
  image->keys = AscendingKeys(TypeMedia);
  WriteKeyAssignment(image->keys, 0, {0, TypeMouse, 1});  // a stray code 0 in place of code 109
  SetNameText(image->program, u"/opt/game/run.sh");
  image->autoSwitch = 1;
  m_rows[5].Fill(*image, m_rows[5].Path());
  ASSERT_TRUE(m_rows[5].Rename(u"Sixth"));
  m_rows[5].SetNote(u"n");

  ASSERT_TRUE(m_store.TakeRowAsCurrent(m_rows[5], 5, *m_settings, m_keyTable, m_current));
  EXPECT_EQ(m_current, (CurrentProfile{u"Sixth", u"n", u"/opt/game/run.sh", u"run.sh", 1}));
  EXPECT_EQ(m_settings->proSettingSel, 5u);
  EXPECT_EQ(m_settings->macroSetting, image->macros);
  EXPECT_EQ(m_settings->combSetting, image->combinations);
  EXPECT_EQ(m_keyTable.Count(), 91u);  // code 0 dropped, code 109 absent
  EXPECT_EQ(m_keyTable.Entries().at(150).type, static_cast<uint32_t>(TypeMedia));

  // 91 entries cannot be stored: "error", and the row's own keys go to the file.
  ASSERT_EQ(m_tableBox.shown.size(), 1u);
  EXPECT_EQ(m_tableBox.shown[0].text, u"error");
  const tagProfileFile file = ReadBack(ProfileDir() / "Sixth.pro");
  EXPECT_EQ(NameText(file.name), u"Sixth");
  EXPECT_EQ(NameText(file.note), u"n");
  EXPECT_EQ(file.autoSwitch, 1u);
  EXPECT_EQ(file.keys, image->keys);
  EXPECT_EQ(file.macros, image->macros);
}

// The main window writes new files in layout order, the page in code order: both load the same.
TEST_F(ProfilePage, LayoutOrderAndCodeOrderFilesLoadToTheSameAssignments) {
  ASSERT_TRUE(m_store.LoadRows(m_rows, m_keyTable));
  ASSERT_NE(m_rows[0].Image().keys, m_rows[6].Image().keys);
  std::map<uint8_t, KeyAssignment> loaded[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(m_store.LoadCurrent(m_rows[i == 0 ? 0 : 6].Path(), m_current, *m_settings, m_keyTable));
    loaded[i] = m_keyTable.Entries();
  }
  EXPECT_EQ(loaded[0], loaded[1]);
  EXPECT_EQ(loaded[0].size(), 92u);
}

TEST_F(ProfilePage, WithoutTheProfileFolderRowsStayEmptyAndCannotBeTaken) {
  fs::remove_all(ProfileDir());
  m_rows[2].SetNote(u"left over");
  EXPECT_FALSE(m_store.LoadRows(m_rows, m_keyTable));
  for (const ProfileRow& row : m_rows) {
    EXPECT_TRUE(row.Empty());
    EXPECT_EQ(row.Image(), tagProfileFile{});
  }
  EXPECT_FALSE(fs::exists(ProfileDir()));
  EXPECT_FALSE(m_rows[0].Rename(u"x"));
  EXPECT_FALSE(m_store.WriteRow(m_rows[0]));
  const auto tableBefore = m_keyTable.Entries();
  EXPECT_FALSE(m_store.TakeRowAsCurrent(m_rows[0], 0, *m_settings, m_keyTable, m_current));
  EXPECT_EQ(m_keyTable.Entries(), tableBefore);
  EXPECT_EQ(m_current.name, u"Profile 1");
}

}  // namespace
}  // namespace j6
