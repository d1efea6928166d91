// The hive's folder on a full disk: a change j6ctl cannot store in the registry leaves the profile file
// with its old bytes and says so, a switch that cannot be stored says so, and neither comes back once
// there is room again. The disk is a small tmpfs over the hive's folder in a mount namespace of this test
// (and of the programs it starts), which needs root; elsewhere the test skips.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "cli/ctl.h"
#include "ctl_system.h"

namespace j6 {
namespace {

using testing::Contains;
using testing::CtlResult;
using testing::CtlSystemTest;
using testing::ReadText;
namespace fs = std::filesystem;

std::string s_noDisk;  // why the full disk cannot be made here, or empty

class CtlFullDiskTest : public CtlSystemTest {
 protected:
  // Before any thread exists: a process with threads cannot leave the mount namespace it shares.
  static void SetUpTestSuite() {
    PrepareSession();
    const fs::path folder = fs::path(SqliteRegistry::UserHivePath()).parent_path();
    fs::create_directories(folder);
    if (::unshare(CLONE_NEWNS) != 0) {
      s_noDisk = std::string("no mount namespace: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") != 0) {
      s_noDisk = std::string("no tmpfs: ") + std::strerror(errno);
    }
  }

  void SetUp() override {
    if (!s_noDisk.empty()) GTEST_SKIP() << s_noDisk;
    CtlSystemTest::SetUp();
  }

  void TearDown() override { fs::remove(Filler()); }

  static fs::path Filler() { return fs::path(SqliteRegistry::UserHivePath()).parent_path() / "filler"; }

  // Takes every free block of the hive's disk.
  static void FillDisk() {
    std::ofstream out(Filler(), std::ios::binary);
    const std::string block(1 << 16, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    // The last partial block, a byte at a time.
    out.clear();
    while (out.put('x') && out.flush()) {
    }
  }
};

TEST_F(CtlFullDiskTest, AChangeTheRegistryCannotTakeLeavesTheProfileFileAsItWas) {
  StartSystem();
  ASSERT_EQ(Ctl({"set", "X", "key:F5"}).code, cli::kExitOk);
  const fs::path exported = testing::Sandbox() / "with-x.pro";
  ASSERT_EQ(Ctl({"profile", "export", "1", exported.string()}).code, cli::kExitOk);
  const fs::path json = testing::Sandbox() / "settings.json";
  ASSERT_EQ(Ctl({"dump", json.string()}).code, cli::kExitOk);
  std::string text = ReadText(json);
  const std::string from = "{\"key\": \"D\", \"action\": \"default\"}";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "{\"key\": \"D\", \"action\": \"key:F6\"}");
  testing::PutText(json, text);
  ASSERT_EQ(Ctl({"set", "X", "default"}).code, cli::kExitOk);

  const std::string profileBefore = ReadText(ProfilePath(0));
  const std::string otherBefore = ReadText(ProfilePath(1));
  const auto storedBefore = Stored();
  const emulator::KeyboardState keyboardBefore = Keyboard();
  FillDisk();
  const std::vector<std::vector<std::string>> changes = {{"set", "A", "key:D"},
                                                         {"load", json.string()},
                                                         {"profile", "import", "1", exported.string()},
                                                         {"restore"}};
  for (const auto& command : changes) {
    const CtlResult result = Ctl(command);
    EXPECT_EQ(result.code, cli::kExitFailed) << command[0] << ": " << result.out;
    EXPECT_TRUE(Contains(result.out, "cannot be stored in the registry")) << command[0] << ": " << result.out;
    EXPECT_EQ(ReadText(ProfilePath(0)), profileBefore) << command[0];
  }
  const CtlResult switched = Ctl({"profile", "switch", "2"});
  EXPECT_NE(switched.code, cli::kExitOk) << switched.out;
  EXPECT_TRUE(Contains(switched.out, "not switched to profile 2")) << switched.out;
  EXPECT_EQ(Stored()->proSettingSel, 0u);
  EXPECT_EQ(Stored()->keySetting, storedBefore->keySetting);
  EXPECT_EQ(Keyboard().keyTable, keyboardBefore.keyTable);

  // With room again, nothing that was refused comes back: not by switching away and back.
  fs::remove(Filler());
  ASSERT_EQ(Ctl({"profile", "switch", "2"}).code, cli::kExitOk);
  ASSERT_EQ(Ctl({"profile", "switch", "1"}).code, cli::kExitOk);
  EXPECT_EQ(ReadText(ProfilePath(0)), profileBefore);
  EXPECT_EQ(ReadText(ProfilePath(1)), otherBefore);
  EXPECT_EQ(Stored()->keySetting, storedBefore->keySetting);
  EXPECT_EQ(Keyboard().keyTable, keyboardBefore.keyTable);
}

}  // namespace
}  // namespace j6
