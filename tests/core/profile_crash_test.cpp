// A process killed in the middle of saving leaves every profile file whole: the old or the new image,
// never a torn one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/profile_store.h"
#include "profile_test_support.h"

namespace j6 {
namespace {

using testing::FileBytes;
using testing::ProfileTest;
using testing::U16;
namespace fs = std::filesystem;

class ProfileCrash : public ProfileTest {
 protected:
  // Two different contents for the current profile and for a row, saved alternately.
  void Prepare(int version) {
    m_current.name = version == 0 ? u"first" : u"second version";
    m_current.note = std::u16string(version == 0 ? 3 : 200, u'n');
    m_settings->macroSetting.fill(static_cast<uint8_t>(0x10 + version));
    m_settings->combSetting.fill(static_cast<uint8_t>(0x20 + version));
    m_row.SetNote(version == 0 ? u"row A" : u"row B, longer");
    m_row.SetAutoSwitch(version == 1);
  }

  void SaveBoth() {
    ASSERT_TRUE(m_store.SaveCurrent(*m_settings, m_current, m_keyTable));
    ASSERT_TRUE(m_store.WriteRow(m_row));
  }

  std::unique_ptr<SettingsImage> m_settings = std::make_unique<SettingsImage>();
  CurrentProfile m_current;
  ProfileRow m_row;
};

TEST_F(ProfileCrash, KillingASavingProcessNeverTearsAProfileFile) {
  ASSERT_TRUE(m_store.LoadCurrentSlot(*m_settings, m_current, m_keyTable));
  const fs::path currentFile = DefaultFile(0);
  const fs::path rowFile = ProfileDir() / "Row.pro";
  m_row.Fill(tagProfileFile{}, U16(rowFile));

  // The two images each file may hold.
  std::vector<uint8_t> allowed[2][2];
  for (int version = 0; version < 2; ++version) {
    Prepare(version);
    SaveBoth();
    allowed[0][version] = FileBytes(currentFile);
    allowed[1][version] = FileBytes(rowFile);
  }
  ASSERT_NE(allowed[0][0], allowed[0][1]);
  ASSERT_NE(allowed[1][0], allowed[1][1]);

  std::mt19937 random(20240601);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 100000; ++i) {
        Prepare(i % 2);
        m_store.SaveCurrent(*m_settings, m_current, m_keyTable);
        m_store.WriteRow(m_row);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving loop ended before it was killed";

    int profileFiles = 0;
    for (const auto& entry : fs::directory_iterator(ProfileDir())) {
      if (entry.path().extension() != ".pro") continue;  // a temporary file the kill left behind
      ++profileFiles;
      EXPECT_EQ(entry.file_size(), kProfileFileSize) << entry.path();
      ReadBack(entry.path());
    }
    EXPECT_EQ(profileFiles, 2);
    for (int file = 0; file < 2; ++file) {
      const auto bytes = FileBytes(file == 0 ? currentFile : rowFile);
      EXPECT_TRUE(bytes == allowed[file][0] || bytes == allowed[file][1]) << "round " << round;
    }
    EXPECT_EQ(IndexEntry(0), U16(currentFile));
  }
}

}  // namespace
}  // namespace j6
