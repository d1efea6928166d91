#include "platform/ini/private_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ini/whole_file.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;

class PrivateProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(std::getenv("J6_TEST_SANDBOX")) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_ini = (m_dir / "Profile.ini").string();
  }

  std::string Contents() const {
    std::ifstream in(m_ini, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Only the ini itself: no temporary file may be left behind.
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
  }

  fs::path m_dir;
  std::string m_ini;
};

TEST_F(PrivateProfile, MissingFileGivesTheDefaultAndAWriteCreatesIt) {
  EXPECT_EQ(GetPrivateProfileString(u"Profiles", u"Profile1", u"Profile 1", m_ini), u"Profile 1");
  ASSERT_TRUE(WritePrivateProfileString(u"Profiles", u"Profile1", u"/x/\u00e9.pro", m_ini));
  EXPECT_EQ(Contents(), "[Profiles]\nProfile1=/x/\xC3\xA9.pro\n");
  EXPECT_EQ(GetPrivateProfileString(u"profiles", u"PROFILE1", u"d", m_ini), u"/x/\u00e9.pro");
  EXPECT_EQ(GetPrivateProfileString(u"Profiles", u"Profile2", u"d", m_ini), u"d");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(PrivateProfile, ValuesOfAnyLengthAreKeptWhole) {
  const std::u16string longValue(5000, u'p');
  ASSERT_TRUE(WritePrivateProfileString(u"Profiles", u"Profile1", longValue, m_ini));
  EXPECT_EQ(GetPrivateProfileString(u"Profiles", u"Profile1", u"", m_ini), longValue);
}

TEST_F(PrivateProfile, UnusableTargetsChangeNothing) {
  // A folder where the file belongs reads as a missing file and cannot be written.
  fs::create_directory(m_ini);
  EXPECT_EQ(GetPrivateProfileString(u"Profiles", u"Profile1", u"d", m_ini), u"d");
  EXPECT_FALSE(WritePrivateProfileString(u"Profiles", u"Profile1", u"v", m_ini));
  EXPECT_TRUE(fs::is_directory(m_ini));
  EXPECT_EQ(FilesInFolder(), 1u);

  const std::string inMissingFolder = (m_dir / "nope" / "Profile.ini").string();
  EXPECT_FALSE(WritePrivateProfileString(u"Profiles", u"Profile1", u"v", inMissingFolder));
}

TEST_F(PrivateProfile, AWriteKeepsTheFilesPermissions) {
  ASSERT_TRUE(WritePrivateProfileString(u"Profiles", u"Profile1", u"a", m_ini));
  ASSERT_EQ(::chmod(m_ini.c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileString(u"Profiles", u"Profile2", u"b", m_ini));
  struct stat st {};
  ASSERT_EQ(::stat(m_ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(), "[Profiles]\nProfile1=a\nProfile2=b\n");
}

// The program and the service both write the index: no key written by one may be lost to the other.
TEST_F(PrivateProfile, WritersInTwoProcessesLoseNothing) {
  constexpr int kKeysEach = 60;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  const std::u16string prefix = child == 0 ? u"child" : u"parent";
  bool allWritten = true;
  for (int i = 0; i < kKeysEach; ++i) {
    allWritten &= WritePrivateProfileString(u"Profiles", prefix + Widen(std::to_string(i)),
                                            Widen(std::to_string(i * 7)), m_ini);
  }
  if (child == 0) ::_exit(allWritten ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(allWritten);
  for (const char16_t* who : {u"child", u"parent"}) {
    for (int i = 0; i < kKeysEach; ++i) {
      EXPECT_EQ(GetPrivateProfileString(u"Profiles", who + Widen(std::to_string(i)), u"lost", m_ini),
                Widen(std::to_string(i * 7)));
    }
  }
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST(WholeFile, ReadsAtMostTheLimitAndRefusesFolders) {
  const fs::path dir = fs::path(std::getenv("J6_TEST_SANDBOX")) / "whole_file";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  const std::string file = (dir / "f.bin").string();
  const std::vector<uint8_t> bytes(200000, 0xAB);
  std::error_code ec;
  ASSERT_TRUE(ReplaceFile(file, bytes, ec)) << ec.message();
  EXPECT_EQ(ReadFileStart(file, 185476, ec)->size(), 185476u);
  EXPECT_EQ(ReadFileStart(file, 1000000, ec)->size(), 200000u);
  EXPECT_FALSE(ReadFileStart((dir / "sub").string(), 10, ec));
  EXPECT_EQ(ec, std::errc::is_a_directory);
  EXPECT_FALSE(ReadFileStart((dir / "none").string(), 10, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(ReplaceFile((dir / "sub").string(), bytes, ec));
  EXPECT_EQ(ec, std::errc::is_a_directory);
  EXPECT_FALSE(ec.message().empty());
}

// Any name the file system takes can be replaced, also one close to its 255-byte limit: the temporary file
// beside it must not need a longer name.
TEST(WholeFile, ReplacesFilesWithTheLongestNames) {
  const fs::path dir = fs::path(std::getenv("J6_TEST_SANDBOX")) / "whole_file_long";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<uint8_t> bytes(1000, 0x5A);
  for (size_t length : {200u, 240u, 255u}) {
    const std::string file = (dir / std::string(length, 'n')).string();
    std::error_code ec;
    ASSERT_TRUE(ReplaceFile(file, bytes, ec)) << length << ": " << ec.message();
    ASSERT_TRUE(ReplaceFile(file, bytes, ec)) << length << ": " << ec.message();
    EXPECT_EQ(ReadFileStart(file, 2000, ec)->size(), bytes.size()) << length;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace j6
