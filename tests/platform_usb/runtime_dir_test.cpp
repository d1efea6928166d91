#include "platform/runtime/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace j6 {
namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a folder of the test's own for one test.
class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* sandbox = std::getenv("J6_TEST_SANDBOX");
    m_base = fs::path(sandbox != nullptr ? sandbox : fs::temp_directory_path().c_str()) /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_base);
    fs::create_directories(m_base);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    m_old = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", m_base.c_str(), 1);
  }
  void TearDown() override {
    if (m_old) {
      ::setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

  static mode_t Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  fs::path m_base;
  std::optional<std::string> m_old;
};

TEST_F(RuntimeDirTest, IsCreatedPrivateUnderTheXdgRuntimeDir) {
  std::string error;
  auto dir = EnsureRuntimeSubdir("usb", &error);
  ASSERT_TRUE(dir) << error;
  EXPECT_EQ(*dir, m_base / "zomak" / "usb");
  EXPECT_EQ(Mode(m_base / "zomak"), 0700u);
  EXPECT_EQ(Mode(*dir), 0700u);
  EXPECT_EQ(EnsureRuntimeSubdir("usb"), dir);  // a second call finds it as it is
}

TEST_F(RuntimeDirTest, FallsBackToTmpWithoutAnAbsoluteXdgRuntimeDir) {
  const fs::path expected = fs::path("/tmp") / ("zomak-" + std::to_string(::getuid()));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeDirPath(), expected);
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_EQ(RuntimeDirPath(), expected);
}

TEST_F(RuntimeDirTest, AWideModeOfOurOwnIsNarrowed) {
  fs::create_directories(m_base / "zomak");
  ::chmod((m_base / "zomak").c_str(), 0777);
  ASSERT_TRUE(EnsureRuntimeDir());
  EXPECT_EQ(Mode(m_base / "zomak"), 0700u);
}

TEST_F(RuntimeDirTest, LinksFilesAndOtherUsersFoldersAreRefused) {
  std::string error;
  fs::create_directories(m_base / "elsewhere");
  fs::create_directory_symlink(m_base / "elsewhere", m_base / "zomak");
  EXPECT_FALSE(EnsureRuntimeDir(&error));
  EXPECT_NE(error.find("zomak"), std::string::npos) << error;

  fs::remove(m_base / "zomak");
  std::ofstream(m_base / "zomak").put('x');
  EXPECT_FALSE(EnsureRuntimeDir(&error));
  fs::remove(m_base / "zomak");

  EXPECT_FALSE(EnsureRuntimeSubdir("a/b", &error));
  EXPECT_FALSE(EnsureRuntimeSubdir("..", &error));
  EXPECT_FALSE(EnsureRuntimeSubdir("", &error));

  if (::getuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  fs::create_directories(m_base / "zomak");
  ASSERT_EQ(::chown((m_base / "zomak").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(EnsureRuntimeDir(&error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST_F(RuntimeDirTest, AMissingXdgRuntimeDirIsAnError) {
  ::setenv("XDG_RUNTIME_DIR", (m_base / "absent").c_str(), 1);
  std::string error;
  EXPECT_FALSE(EnsureRuntimeDir(&error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace j6
