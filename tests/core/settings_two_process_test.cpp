// Two processes saving all settings into the real SQLite hive at the same time: every save must succeed,
// and every state a reader sees, as well as the final one, must be one whole save of one of the two
// writers, never a mix of values or of bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/settings_store.h"
#include "platform/byte_order.h"
#include "platform/registry/sqlite_registry.h"
#include "settings_test_support.h"
#include "tests/support/scratch_dir.h"

namespace j6 {
namespace {

constexpr int kRounds = 200;

// A save is identified by writer and round; each byte value carries the identity in its first four bytes
// and a fill derived from it in all others.
uint32_t SaveId(int writer, int round) {
  return static_cast<uint32_t>(writer << 16 | round);
}
uint8_t FillOf(uint32_t id) {
  return static_cast<uint8_t>(id * 31 + (id >> 16) * 101 + 7);
}

template <typename Array>
void Stamp(Array& bytes, uint32_t id) {
  std::fill(bytes.begin(), bytes.end(), FillOf(id));
  StoreLe32(bytes.data(), id);
}

void FillImage(SettingsImage& image, uint32_t id) {
  Stamp(image.keySetting, id);
  Stamp(image.macroSetting, id);
  Stamp(image.combSetting, id);
  image.rateSetting = id;
  image.proSettingSel = id;
}

template <typename Array>
bool IsWhole(const Array& bytes, uint32_t id) {
  return LoadLe32(bytes.data()) == id &&
         std::all_of(bytes.begin() + 4, bytes.end(), [&](uint8_t b) { return b == FillOf(id); });
}

// The image is one whole save (all five values from it), and a save some writer made.
::testing::AssertionResult IsOneWholeSave(const SettingsImage& image) {
  const uint32_t id = image.rateSetting;
  const int writer = static_cast<int>(id >> 16), round = static_cast<int>(id & 0xFFFF);
  if (writer < 1 || writer > 2 || round >= kRounds) {
    return ::testing::AssertionFailure() << "unknown save id " << id;
  }
  if (image.proSettingSel != id || !IsWhole(image.keySetting, id) || !IsWhole(image.macroSetting, id) ||
      !IsWhole(image.combSetting, id)) {
    return ::testing::AssertionFailure() << "values of save " << id << " are mixed with others";
  }
  return ::testing::AssertionSuccess();
}

TEST(SettingsTwoProcesses, ConcurrentSavesLeaveEveryValueWhole) {
  // The hive of this test only: its own XDG_CONFIG_HOME inside the sandbox, never the user's.
  const std::string config = testing::ScratchDir("two-process");
  ASSERT_FALSE(config.empty());
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string hivePath = SqliteRegistry::UserHivePath();
  ASSERT_EQ(hivePath, config + "/zomak/registry.db");

  pid_t writers[2];
  for (int writer = 1; writer <= 2; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SqliteRegistry hive(hivePath);
      auto image = std::make_unique<SettingsImage>();
      int failures = 0;
      for (int round = 0; round < kRounds; ++round) {
        FillImage(*image, SaveId(writer, round));
        if (!SaveAllSettings(hive, *image)) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    writers[writer - 1] = pid;
  }

  // Read while they write: each state seen is one whole save.
  SqliteRegistry hive(hivePath);
  int reads = 0, wholeReads = 0;
  std::string firstFault;
  int status[2] = {0, 0};
  bool done[2] = {false, false};
  while (!done[0] || !done[1]) {
    for (int i = 0; i < 2; ++i) {
      if (!done[i] && waitpid(writers[i], &status[i], WNOHANG) == writers[i]) done[i] = true;
    }
    auto image = std::make_unique<SettingsImage>();
    // Until the first save commits there is no key, or a key without values, which leaves the image
    // as it was.
    if (!ReloadSettings(hive, *image) || image->rateSetting == kDefaultRate) continue;
    ++reads;
    if (auto whole = IsOneWholeSave(*image)) {
      ++wholeReads;
    } else if (firstFault.empty()) {
      firstFault = whole.message();
    }
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(wholeReads, reads) << firstFault;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(WIFEXITED(status[i]) && WEXITSTATUS(status[i]) == 0)
        << "writer " << i + 1 << " had failed saves";
  }

  auto final = std::make_unique<SettingsImage>();
  ASSERT_TRUE(ReloadSettings(hive, *final));
  EXPECT_TRUE(IsOneWholeSave(*final));
  EXPECT_EQ(final->rateSetting & 0xFFFF, static_cast<uint32_t>(kRounds - 1));  // the last save of its writer
}

}  // namespace
}  // namespace j6
