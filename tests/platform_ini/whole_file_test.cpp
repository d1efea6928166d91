// Whole-file replacement where the target is a link or new, and the clean-up of what a crash left.
#include "platform/ini/whole_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace j6 {
namespace {

namespace fs = std::filesystem;

class WholeFile : public ::testing::Test {
 protected:
  WholeFile()
      : m_dir(fs::path(std::getenv("J6_TEST_SANDBOX")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool Replace(const fs::path& path, std::string_view text) {
    std::error_code ec;
    return ReplaceFile(path.string(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                       ec);
  }
  static unsigned Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  size_t Entries(const fs::path& dir) const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  fs::path m_dir;
};

TEST_F(WholeFile, LinksAreWrittenThroughAndStayLinks) {
  fs::create_directories(m_dir / "real");
  std::ofstream(m_dir / "real" / "target") << "old";
  fs::create_symlink("real/target", m_dir / "relative");
  fs::create_symlink(m_dir / "relative", m_dir / "chain");  // a link to a link
  ASSERT_TRUE(Replace(m_dir / "chain", "new"));
  EXPECT_TRUE(fs::is_symlink(m_dir / "chain"));
  EXPECT_TRUE(fs::is_symlink(m_dir / "relative"));
  EXPECT_EQ(Read(m_dir / "real" / "target"), "new");
  EXPECT_EQ(Entries(m_dir / "real"), 1u);  // the temporary file went into the target's folder and away

  fs::create_symlink("real/later", m_dir / "dangling");  // its target is made
  ASSERT_TRUE(Replace(m_dir / "dangling", "made"));
  EXPECT_EQ(Read(m_dir / "real" / "later"), "made");

  fs::create_symlink("loop", m_dir / "loop");
  EXPECT_FALSE(Replace(m_dir / "loop", "x"));
}

TEST_F(WholeFile, NewFilesArePrivateWhateverTheUmaskAndOldOnesKeepTheirMode) {
  for (const mode_t mask : {mode_t{0}, mode_t{0022}, mode_t{0377}}) {
    fs::remove(m_dir / "new");
    const mode_t old = ::umask(mask);
    ASSERT_TRUE(Replace(m_dir / "new", "x"));
    ::umask(old);
    EXPECT_EQ(Mode(m_dir / "new"), 0600u) << mask;
  }
  fs::permissions(m_dir / "new", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(Replace(m_dir / "new", "y"));
  EXPECT_EQ(Mode(m_dir / "new"), 0640u);
}

// A staged replacement leaves the target as it was until it is committed, and one that is given up or
// dropped leaves nothing behind.
TEST_F(WholeFile, AStagedReplacementChangesTheTargetOnlyWhenCommitted) {
  std::ofstream(m_dir / "target") << "old";
  const std::string text = "new";
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::error_code ec;
  {
    StagedReplacement staged;
    ASSERT_TRUE(staged.Prepare((m_dir / "target").string(), bytes, ec)) << ec.message();
    EXPECT_EQ(Read(m_dir / "target"), "old");
    EXPECT_EQ(Entries(m_dir), 2u);
    staged.Discard();
    EXPECT_EQ(Entries(m_dir), 1u);
    EXPECT_FALSE(staged.Commit(ec));
    ASSERT_TRUE(staged.Prepare((m_dir / "target").string(), bytes, ec));
  }
  EXPECT_EQ(Read(m_dir / "target"), "old");
  EXPECT_EQ(Entries(m_dir), 1u);

  StagedReplacement staged;
  ASSERT_TRUE(staged.Prepare((m_dir / "target").string(), bytes, ec));
  ASSERT_TRUE(staged.Commit(ec)) << ec.message();
  EXPECT_EQ(Read(m_dir / "target"), "new");
  EXPECT_EQ(Entries(m_dir), 1u);
  EXPECT_FALSE(staged.Prepare((m_dir / "missing" / "target").string(), bytes, ec));
}

TEST_F(WholeFile, OnlyTheTemporariesOfEndedWritersAreRemoved) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  std::ofstream(m_dir / (".a.pro." + dead + ".7.tmp")) << "x";
  std::ofstream(m_dir / (".b." + std::to_string(::getpid()) + ".1.tmp")) << "x";  // this process's own
  std::ofstream(m_dir / ("a." + dead + ".7.tmp")) << "x";                         // not hidden: not ours
  fs::create_directory(m_dir / (".dir." + dead + ".1.tmp"));
  EXPECT_EQ(RemoveStaleTemporaries(m_dir.string()), 1);
  EXPECT_EQ(Entries(m_dir), 3u);
  EXPECT_EQ(RemoveStaleTemporaries((m_dir / "missing").string()), 0);
}

}  // namespace
}  // namespace j6
