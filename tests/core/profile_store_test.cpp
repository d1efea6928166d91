// The main window's side of the profile store: resolving, creating, loading, saving and resetting the
// current slot's file.
#include "core/profile_store.h"

#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "platform/byte_order.h"
#include "profile_test_support.h"

namespace j6 {
namespace {

using testing::FileBytes;
using testing::ProfileTest;
using testing::PutFile;
using testing::U16;
namespace fs = std::filesystem;

class MainWindowProfile : public ProfileTest {
 protected:
  std::unique_ptr<SettingsImage> m_settings = std::make_unique<SettingsImage>();
  CurrentProfile m_current;
};

TEST_F(MainWindowProfile, FirstStartCreatesTheFolderSlotZerosFileAndItsIndexEntry) {
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));

  ASSERT_TRUE(fs::is_directory(ProfileDir()));
  EXPECT_EQ(fs::file_size(DefaultFile(0)), kProfileFileSize);
  EXPECT_EQ(IndexEntry(0), U16(DefaultFile(0)));
  EXPECT_EQ(IndexEntry(1), u"<missing>");
  EXPECT_EQ(m_current.name, u"Profile 1");
  EXPECT_TRUE(m_current.note.empty() && m_current.programPath.empty() && m_current.autoSwitch == 0);

  const tagProfileFile file = ReadBack(DefaultFile(0));
  EXPECT_EQ(NameText(file.name), u"Profile 1");
  EXPECT_EQ(file.keys, LayoutOrderKeys());  // the main window writes the layout's order
  EXPECT_EQ(m_settings->keySetting, LayoutOrderKeys());
  EXPECT_EQ(m_keyTable.Count(), 92u);
  EXPECT_TRUE(m_fileBox.shown.empty());
}

TEST_F(MainWindowProfile, ASelectionOutsideTheSlotsIsTakenAsSlotZero) {
  for (uint32_t damaged : {7u, 9u, 0xFFFFFFFFu}) {
    m_settings->proSettingSel = damaged;
    ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
    EXPECT_EQ(m_settings->proSettingSel, 0u);
    EXPECT_EQ(m_current.name, u"Profile 1");
  }
  EXPECT_FALSE(fs::exists(ProfileDir() / "Profile 8.pro"));
  EXPECT_EQ(m_store.ResolveSlot(-3), U16(DefaultFile(0)));
}

TEST_F(MainWindowProfile, NothingHappensWithoutTheExecutableDirectory) {
  fs::remove_all(m_exe);
  EXPECT_FALSE(m_store.ResolveSlot(0));
  EXPECT_FALSE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));
  EXPECT_FALSE(fs::exists(m_exe));
  EXPECT_TRUE(m_fileBox.shown.empty());
}

// A profile folder that cannot even be examined (here a link to itself) is a file error like any other,
// never an exception out of the store.
TEST_F(MainWindowProfile, AProfileFolderThatCannotBeExaminedIsReportedNotThrown) {
  fs::create_directory_symlink("Profile", ProfileDir());
  std::optional<std::u16string> path;
  ASSERT_NO_THROW(path = m_store.ResolveSlot(0));
  EXPECT_FALSE(path);
  ASSERT_EQ(m_fileBox.shown.size(), 1u);
  EXPECT_NE(m_fileBox.shown[0].text.find(U16(ProfileDir())), std::u16string::npos);

  ProfileRow row;
  EXPECT_NO_THROW(m_store.LoadRow(1, row, m_keyTable));
}

TEST_F(MainWindowProfile, AnUnknownExecutableDirectoryReadsAndWritesNothing) {
  ProfileStore store(ProfilePaths("", u"Profile"), m_layout, &m_fileBox);
  ProfileRows rows;
  EXPECT_FALSE(store.ResolveSlot(0));
  EXPECT_FALSE(store.CreateDefaultFile(0));
  EXPECT_FALSE(store.LoadRows(rows, m_keyTable));
  store.WriteIndex(rows);
  EXPECT_FALSE(fs::exists("Profile.ini"));
  EXPECT_FALSE(fs::exists("Profile"));
}

// Each user has profiles of their own, in the data folder of the base-directory rules.
TEST(ProfilePathsOfThisUser, LieInTheUsersDataFolder) {
  const ProfilePaths paths = ProfilePaths::ForThisUser();
  EXPECT_EQ(paths.Folder(), U16(fs::path(std::getenv("XDG_DATA_HOME")) / "zomak") + u"/");
  EXPECT_EQ(paths.IndexFile(), paths.Folder() + u"Profile.ini");
}

TEST_F(MainWindowProfile, AnIndexedFileIsUsedWhereverItLies) {
  const fs::path elsewhere = m_root / "elsewhere";
  fs::create_directories(elsewhere);
  PutProfile(elsewhere / "Mine.pro", u"mine");
  SetIndexEntry(3, U16(elsewhere / "Mine.pro"));
  m_settings->proSettingSel = 3;
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  EXPECT_EQ(m_current.note, u"mine");
  EXPECT_FALSE(fs::exists(ProfileDir()));
}

// The default file of a slot may still hold a profile (the slot's file was renamed, then lost): it is
// never truncated; the new default file takes a free name.
TEST_F(MainWindowProfile, ADefaultFileThatExistsIsNeverOverwritten) {
  fs::create_directories(ProfileDir());
  PutProfile(DefaultFile(1), u"old profile 2");
  fs::create_directory(ProfileDir() / "Profile 2 (2).pro");  // taken too, by a folder
  SetIndexEntry(1, U16(ProfileDir() / "Gaming.pro"));        // deleted
  const auto path = m_store.ResolveSlot(1);

  const fs::path expected = ProfileDir() / "Profile 2 (3).pro";
  ASSERT_EQ(path, U16(expected));
  EXPECT_EQ(NameText(ReadBack(DefaultFile(1)).note), u"old profile 2");
  EXPECT_EQ(fs::file_size(expected), kProfileFileSize);
  EXPECT_EQ(NameText(ReadBack(expected).name), u"Profile 2 (3)");
  EXPECT_EQ(IndexEntry(1), U16(expected));
}

// A key missing from an existing index names no file: the slot's default file is used when it exists.
TEST_F(MainWindowProfile, AMissingIndexKeyFallsBackToTheDefaultFile) {
  fs::create_directories(ProfileDir());
  PutProfile(DefaultFile(2), u"three");
  SetIndexEntry(0, u"");
  EXPECT_EQ(m_store.ReadIndexEntry(2), u"Profile 3");
  m_settings->proSettingSel = 2;
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  EXPECT_EQ(m_current.note, u"three");
  EXPECT_EQ(IndexEntry(2), u"<missing>");  // nothing was created, so nothing was recorded
}

TEST_F(MainWindowProfile, IndexValuesOfAnyLengthAreCutTo259Units) {
  const std::u16string longPath = u"/" + std::u16string(400, u'x');
  SetIndexEntry(4, longPath);
  EXPECT_EQ(m_store.ReadIndexEntry(4), longPath.substr(0, 259));
  m_settings->proSettingSel = 4;
  EXPECT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));  // falls back to the default
  EXPECT_EQ(m_current.name, u"Profile 5");
}

// The saved file, assembled here byte by byte from the record's offsets.
TEST_F(MainWindowProfile, ASavedFileMatchesTheRecordLayoutByteForByte) {
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  m_current = {u"Work \u00e9", u"note", u"/usr/bin/editor", u"editor", 1};
  for (size_t i = 0; i < kCombSettingSize; ++i) m_settings->combSetting[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < kMacroSettingSize; ++i) m_settings->macroSetting[i] = static_cast<uint8_t>(i * 13);
  m_keyTable.Lookup(150) = {150, TypeMacro, 3};
  m_keyTable.Lookup(109) = {109, TypeSingleKey, 0x41};

  ASSERT_TRUE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));

  std::vector<uint8_t> expected(185476, 0);
  auto putText = [&](size_t offset, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) StoreLe16(&expected[offset + 2 * i], text[i]);
  };
  putText(0, u"Work \u00e9");
  putText(520, u"/usr/bin/editor");
  putText(1040, u"note");
  StoreLe32(&expected[1560], 1);
  std::copy(m_settings->combSetting.begin(), m_settings->combSetting.end(), expected.begin() + 1564);
  std::copy(m_settings->macroSetting.begin(), m_settings->macroSetting.end(), expected.begin() + 53968);
  for (int i = 0; i < 92; ++i) {  // ascending code order, as the key table stores
    const uint32_t code = 109 + i;
    const uint32_t type = code == 150 ? 4 : code == 109 ? 9 : 1;
    const uint32_t value = code == 150 ? 3 : code == 109 ? 0x41 : 0;
    StoreLe32(&expected[184372 + 12 * i], code);
    StoreLe32(&expected[184372 + 12 * i + 4], type);
    StoreLe32(&expected[184372 + 12 * i + 8], value);
  }
  EXPECT_EQ(FileBytes(DefaultFile(0)), expected);
}

TEST_F(MainWindowProfile, SaveCreatesAMissingFileAndReportsOneThatCannotBeWritten) {
  m_settings->proSettingSel = 5;
  m_keyTable.BuildDefaults(m_layout, m_settings->keySetting);
  m_current.name = u"six";
  ASSERT_TRUE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));
  EXPECT_EQ(NameText(ReadBack(DefaultFile(5)).name), u"six");
  EXPECT_EQ(IndexEntry(5), U16(DefaultFile(5)));

  // A file where the profile folder should be: the slot's new file cannot be made, and the save says so.
  fs::remove_all(ProfileDir());
  PutFile(ProfileDir(), {1});
  const auto before = std::make_unique<SettingsImage>(*m_settings);
  EXPECT_FALSE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  EXPECT_EQ(m_current.name, u"six");
  EXPECT_EQ(m_settings->keySetting, before->keySetting);
  m_fileBox.shown.clear();
  EXPECT_FALSE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));
  ASSERT_EQ(m_fileBox.shown.size(), 1u);
  EXPECT_NE(m_fileBox.shown[0].text.find(U16(ProfileDir())), std::u16string::npos);
  EXPECT_NE(m_fileBox.shown[0].text.find(u"directory"), std::u16string::npos);
  EXPECT_TRUE(fs::is_regular_file(ProfileDir()));
}

TEST_F(MainWindowProfile, AKeyTableThatCannotBeStoredKeepsTheFilesKeys) {
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  KeySettingBytes duplicate = LayoutOrderKeys();
  WriteKeyAssignment(duplicate, 91, {200, TypeDefault, 0});  // two entries of code 200: 91 codes
  m_keyTable.LoadFromTable(duplicate);
  m_current.note = u"still saved";
  EXPECT_TRUE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));
  ASSERT_EQ(m_tableBox.shown.size(), 1u);
  EXPECT_EQ(m_tableBox.shown[0].text, u"error");
  const tagProfileFile file = ReadBack(DefaultFile(0));
  EXPECT_EQ(NameText(file.note), u"still saved");
  EXPECT_EQ(file.keys, LayoutOrderKeys());
}

TEST_F(MainWindowProfile, ResetRewritesTheFileAsAFreshProfileNamedAfterIt) {
  const fs::path file = ProfileDir() / "Gaming.pro";
  fs::create_directories(ProfileDir());
  PutProfile(file, u"old note");
  SetIndexEntry(0, U16(file));
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  m_keyTable.BuildDefaults(m_layout, m_settings->keySetting);
  m_keyTable.Lookup(120).type = TypeMouse;  // Reset writes type 1 whatever the table holds

  ASSERT_TRUE(m_store.ResetCurrent(*m_settings, m_current, m_keyTable));
  EXPECT_EQ(m_current, (CurrentProfile{u"Gaming", u"", u"", u"", 0}));
  auto expected = std::make_unique<tagProfileFile>();
  SetNameText(expected->name, u"Gaming");
  expected->keys = AscendingKeys();
  EXPECT_EQ(ReadBack(file), *expected);
}

}  // namespace
}  // namespace j6
