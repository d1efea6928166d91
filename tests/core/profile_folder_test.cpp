// The user's profile folder at a program's start: made private, the profiles of an earlier build moved
// over from beside the executables exactly once, an interrupted move finished, and the leftovers of saves
// that never finished removed.
#include "core/profile_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ini/private_profile.h"
#include "profile_test_support.h"

namespace j6 {
namespace {

using testing::FileBytes;
using testing::PutFile;
namespace fs = std::filesystem;

class ProfileFolder : public ::testing::Test {
 protected:
  ProfileFolder()
      : m_root(fs::path(std::getenv("J6_TEST_SANDBOX")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name()),
        m_old(m_root / "bin"),
        m_new(m_root / "data" / "zomak") {
    fs::remove_all(m_root);
    fs::create_directories(m_old);
  }

  std::u16string Entry(const fs::path& index, int slot) const {
    return GetPrivateProfileString(u"Profiles", IndexKey(slot), u"<missing>", index.string());
  }
  bool Prepare() {
    std::string error;
    const bool ok = PrepareProfileFolder(m_new.string(), m_old.string(), &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  fs::path m_root;
  fs::path m_old;
  fs::path m_new;
};

// A process id that is surely not running: a child that has ended and been reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(ProfileFolder, ANewFolderIsMadePrivate) {
  const mode_t old = ::umask(0);
  ASSERT_TRUE(Prepare());
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(m_new.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  fs::permissions(m_new, fs::perms::all);  // opened up by someone
  ASSERT_TRUE(Prepare());
  ASSERT_EQ(::stat(m_new.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(ProfileFolder, TheProfilesBesideTheExecutablesAreMovedOverOnce) {
  fs::create_directories(m_old / "Profile");
  const std::vector<uint8_t> gaming(kProfileFileSize, 0x47);
  PutFile(m_old / "Profile" / "Gaming.pro", gaming);
  PutFile(m_old / "Profile" / "Profile 2.pro", std::vector<uint8_t>(kProfileFileSize, 2));
  const fs::path imported = m_root / "elsewhere.pro";
  const std::string oldIndex = (m_old / "Profile.ini").string();
  ASSERT_TRUE(WritePrivateProfileString(u"Profiles", u"Profile1",
                                        Utf8ToUtf16((m_old / "Profile" / "Gaming.pro").string()), oldIndex));
  ASSERT_TRUE(WritePrivateProfileString(u"Profiles", u"Profile3", Utf8ToUtf16(imported.string()), oldIndex));

  ASSERT_TRUE(Prepare());
  EXPECT_EQ(FileBytes(m_new / "Profile" / "Gaming.pro"), gaming);
  EXPECT_EQ(fs::file_size(m_new / "Profile" / "Profile 2.pro"), kProfileFileSize);
  EXPECT_EQ(Entry(m_new / "Profile.ini", 0), Utf8ToUtf16((m_new / "Profile" / "Gaming.pro").string()));
  EXPECT_EQ(Entry(m_new / "Profile.ini", 2), Utf8ToUtf16(imported.string()));  // not ours to move
  EXPECT_EQ(Entry(m_new / "Profile.ini", 1), u"<missing>");
  EXPECT_FALSE(fs::exists(m_old / "Profile"));
  EXPECT_FALSE(fs::exists(m_old / "Profile.ini"));
  struct stat st {};
  ASSERT_EQ(::stat((m_new / "Profile" / "Gaming.pro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(m_new / ".Profile.moving"));

  // Once the user's folder has profiles, an old folder (an installed copy that could not be removed, or a
  // build run again) is left alone.
  fs::create_directories(m_old / "Profile");
  PutFile(m_old / "Profile" / "Gaming.pro", std::vector<uint8_t>(kProfileFileSize, 1));
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(FileBytes(m_new / "Profile" / "Gaming.pro"), gaming);
  EXPECT_TRUE(fs::exists(m_old / "Profile" / "Gaming.pro"));
}

TEST_F(ProfileFolder, AMoveInterruptedBetweenItsRenamesIsFinished) {
  fs::create_directories(m_new / "Profile");
  ASSERT_TRUE(WritePrivateProfileString(u"Profiles", u"Profile1", u"/somewhere/A.pro",
                                        (m_new / ".Profile.ini.moving").string()));
  fs::create_directories(m_old / "Profile");  // must not be moved over what was already moved
  PutFile(m_old / "Profile" / "Old.pro", std::vector<uint8_t>(10, 1));
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Entry(m_new / "Profile.ini", 0), u"/somewhere/A.pro");
  EXPECT_FALSE(fs::exists(m_new / ".Profile.ini.moving"));
  EXPECT_FALSE(fs::exists(m_new / "Profile" / "Old.pro"));
}

TEST_F(ProfileFolder, TheLeftoversOfSavesThatNeverFinishedAreRemoved) {
  fs::create_directories(m_new / "Profile");
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(::getppid());
  const std::vector<fs::path> stale = {m_new / ("."
                                                "Profile.ini." +
                                                dead + ".0.tmp"),
                                       m_new / "Profile" / (".Profile 1.pro." + dead + ".12.tmp")};
  const std::vector<fs::path> kept = {
      m_new / "Profile" / (".Profile 2.pro." + alive + ".3.tmp"),  // still writing
      m_new / "Profile" / ".notes.tmp", m_new / "Profile" / "Profile 1.pro",
      m_new / "Profile" / (".x." + dead + ".y.tmp")};
  for (const auto& path : stale) PutFile(path, {1, 2, 3});
  for (const auto& path : kept) PutFile(path, {1, 2, 3});
  ASSERT_TRUE(Prepare());
  for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
}  // namespace j6
