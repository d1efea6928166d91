// The profile store against what a careless or hostile user can leave in its way: folder names that are
// not UTF-8, linked profile files, folders where files belong, names the index cannot keep, a title from
// the language file that points elsewhere, and files that must stay private.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/profile_store.h"
#include "profile_test_support.h"
#include "text/utf16.h"

namespace j6 {
namespace {

using testing::ProfileTest;
using testing::U16;
namespace fs = std::filesystem;

class ProfileMends : public ProfileTest {
 protected:
  std::unique_ptr<SettingsImage> m_settings = std::make_unique<SettingsImage>();
  CurrentProfile m_current;
};

unsigned Mode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A folder whose name is Latin-1 rather than UTF-8: every file lands in that very folder, and the index
// leads back to it; nothing is written to the folder its UTF-8 look-alike would name.
TEST_F(ProfileMends, AFolderNameThatIsNotUtf8KeepsItsBytes) {
  const std::string folder = (m_root / "caf\xE9").string();
  const std::string lookAlike = (m_root / "caf\xEF\xBF\xBD").string();  // what U+FFFD would give
  fs::create_directories(folder);
  ProfileStore store(ProfilePaths(folder, u"Profile"), m_layout, &m_fileBox);

  const auto path = store.ResolveSlot(0);
  ASSERT_TRUE(path);
  EXPECT_EQ(FileSystemPath(*path), folder + "/Profile/Profile 1.pro");
  EXPECT_TRUE(fs::is_regular_file(folder + "/Profile/Profile 1.pro"));
  EXPECT_FALSE(fs::exists(lookAlike));
  EXPECT_EQ(store.ReadIndexEntry(0), *path);  // the index keeps the bytes too
  EXPECT_EQ(store.ResolveSlot(0), path);
  ProfileRow row;
  store.LoadRow(0, row, m_keyTable);
  EXPECT_EQ(row.Path(), *path);
  EXPECT_TRUE(m_fileBox.shown.empty());
}

// A profile kept elsewhere and linked into the folder stays linked: the save goes into the link's target.
TEST_F(ProfileMends, ALinkedProfileFileIsWrittenThroughItsLink) {
  const fs::path elsewhere = m_root / "dotfiles";
  fs::create_directories(elsewhere);
  fs::create_directories(ProfileDir());
  PutProfile(elsewhere / "mine.pro", u"kept elsewhere");
  fs::create_symlink("../../dotfiles/mine.pro", DefaultFile(0));
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  m_current.note = u"saved";
  ASSERT_TRUE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));

  EXPECT_TRUE(fs::is_symlink(DefaultFile(0)));
  EXPECT_EQ(NameText(ReadBack(elsewhere / "mine.pro").note), u"saved");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

// A folder at a slot's path (named by the index, or at the default name) is no profile: the slot gets a
// new default file under a free name and works from then on.
TEST_F(ProfileMends, AFolderAtASlotsPathIsPassedOver) {
  fs::create_directories(ProfileDir() / "Gaming.pro");
  SetIndexEntry(1, U16(ProfileDir() / "Gaming.pro"));
  fs::create_directories(DefaultFile(1));
  const auto path = m_store.ResolveSlot(1);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, U16(ProfileDir() / "Profile 2 (2).pro"));
  EXPECT_EQ(IndexEntry(1), *path);
  m_settings->proSettingSel = 1;
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  EXPECT_TRUE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));
  EXPECT_TRUE(m_fileBox.shown.empty());
  EXPECT_TRUE(fs::is_directory(ProfileDir() / "Gaming.pro"));  // left as it was
}

// Names the index or the file system cannot keep are refused with a reason, and the row keeps its file.
TEST_F(ProfileMends, NamesTheIndexOrTheFileSystemCannotKeepAreRefused) {
  ASSERT_TRUE(m_store.ResolveSlot(0));
  ProfileRow row;
  m_store.LoadRow(0, row, m_keyTable);
  const std::u16string before = row.Path();
  const std::u16string longName(300, u'x');
  const std::u16string wideName(100, u'\u00e9');  // 100 characters, 200 bytes: fits; 130 would not
  struct Case {
    std::u16string name;
    ProfileNameProblem problem;
  };
  // A name that fits a file name but makes the whole path one unit longer than the index keeps.
  const size_t folderPart = before.size() - FileTitle(before).size();
  ASSERT_LT(folderPart, 200u);  // the name then still fits a file name
  const std::u16string deepPath(kIndexValueUnits + 1 - folderPart, u'y');
  for (const Case& c :
       {Case{u"two\nlines", ProfileNameProblem::kUnsafe}, Case{u"cr\r", ProfileNameProblem::kUnsafe},
        Case{u"../up", ProfileNameProblem::kUnsafe}, Case{longName, ProfileNameProblem::kFileNameTooLong},
        Case{std::u16string(130, u'\u00e9'), ProfileNameProblem::kFileNameTooLong},
        Case{deepPath, ProfileNameProblem::kPathTooLong}}) {
    ProfileNameProblem problem = ProfileNameProblem::kNone;
    EXPECT_FALSE(row.Rename(c.name, &problem));
    EXPECT_EQ(problem, c.problem);
    EXPECT_FALSE(ProfileNameProblemText(problem).empty());
    EXPECT_EQ(row.Path(), before);
  }
  EXPECT_TRUE(row.Rename(wideName));
  EXPECT_EQ(row.Name(), wideName);
}

// The title comes from language.xml; one that would lead out of the folder or break the index is not
// used for file names.
TEST_F(ProfileMends, AProfileTitleThatNoTypedNameCouldBeIsReplaced) {
  for (const std::u16string& title :
       {std::u16string(u"../../up"), std::u16string(u"a\nb"), std::u16string(300, u't')}) {
    const ProfilePaths paths(m_exe.string(), title);
    EXPECT_EQ(paths.Title(), u"Profile");
    EXPECT_EQ(paths.DefaultFile(0), U16(DefaultFile(0)));
  }
  ProfileStore store(ProfilePaths(m_exe.string(), u"../../up"), m_layout, &m_fileBox);
  ASSERT_TRUE(store.ResolveSlot(3));
  EXPECT_TRUE(fs::is_regular_file(DefaultFile(3)));
  EXPECT_FALSE(fs::exists(m_root.parent_path() / "up 4.pro"));
  EXPECT_EQ(ProfilePaths(m_exe.string(), u"Mein Profil").Title(), u"Mein Profil");
}

// Whatever the umask, the profile folder is the user's alone and so are the files in it.
TEST_F(ProfileMends, TheProfileFolderAndItsFilesArePrivateWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
    fs::remove_all(ProfileDir());
    fs::remove(IndexFile());
    const mode_t old = ::umask(mask);
    const auto path = m_store.ResolveSlot(0);
    ::umask(old);
    ASSERT_TRUE(path);
    EXPECT_EQ(Mode(ProfileDir()), 0700u);
    EXPECT_EQ(Mode(FileSystemPath(*path)), 0600u);
    EXPECT_EQ(Mode(IndexFile()), 0600u);
  }
}

}  // namespace
}  // namespace j6
