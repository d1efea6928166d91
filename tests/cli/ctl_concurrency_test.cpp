// Several programs changing the settings at once: j6ctl commands started together while the service
// applies, and a hive another program keeps locked for writing. Every change reported done is kept in
// the hive, in the current profile file and on the keyboard; a wait for the settings ends with "busy".
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "cli/ctl.h"
#include "ctl_system.h"
#include "platform/win/window_messages.h"
#include "service/task_messages.h"

namespace j6 {
namespace {

using testing::Contains;
using testing::CtlResult;
using testing::CtlSystemTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWmNull = 0x0000;  // a message the service answers without doing anything
constexpr char kBusy[] = "j6ctl: the settings are busy (another program is writing them)";

class CtlConcurrencyTest : public CtlSystemTest {
 protected:
  static void SetUpTestSuite() { PrepareSession(); }
};

// Q..P become F1..F10, each by its own j6ctl, all started while the service applies to a slow keyboard.
TEST_F(CtlConcurrencyTest, TenSetsStartedTogetherAreAllKept) {
  StartSystem({"--latency-us", "10000"});
  const std::array<std::pair<const char*, uint32_t>, 10> keys = {{{"Q", 'Q'},
                                                                  {"W", 'W'},
                                                                  {"E", 'E'},
                                                                  {"R", 'R'},
                                                                  {"T", 'T'},
                                                                  {"Y", 'Y'},
                                                                  {"U", 'U'},
                                                                  {"I", 'I'},
                                                                  {"O", 'O'},
                                                                  {"P", 'P'}}};
  const Running apply = Start({"apply"});
  std::this_thread::sleep_for(50ms);
  std::vector<Running> sets;
  for (size_t i = 0; i < keys.size(); ++i) {
    sets.push_back(Start({"set", keys[i].first, "key:F" + std::to_string(i + 1)}));
  }
  EXPECT_EQ(Finish(apply).code, cli::kExitOk);
  for (size_t i = 0; i < sets.size(); ++i) {
    const CtlResult result = Finish(sets[i]);
    EXPECT_EQ(result.code, cli::kExitOk) << keys[i].first << ": " << result.out;
  }

  constexpr uint32_t kVkF1 = 0x70;
  const auto stored = Stored();
  const auto profile = ProfileImage(0);
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyAssignment expected{keys[i].second, TypeSingleKey, kVkF1 + static_cast<uint32_t>(i)};
    EXPECT_EQ(AssignmentOf(stored->keySetting, keys[i].second), expected) << keys[i].first << " in the hive";
    EXPECT_EQ(AssignmentOf(profile->keys, keys[i].second), expected) << keys[i].first << " in the profile";
  }
  EXPECT_TRUE(KeyboardHoldsStored()) << Logs();
}

// Another program holds a write transaction on the hive for a few seconds.
class HiveWriter {
 public:
  explicit HiveWriter(std::chrono::milliseconds hold) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      sqlite3* db = nullptr;
      char ok = 0;
      if (sqlite3_open(SqliteRegistry::UserHivePath().c_str(), &db) == SQLITE_OK &&
          sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        ok = 1;
      }
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      ::usleep(static_cast<useconds_t>(std::chrono::microseconds(hold).count()));
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      ::_exit(ok ? 0 : 1);
    }
    ::close(ready[1]);
    char ok = 0;
    m_holding = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  ~HiveWriter() { End(); }
  HiveWriter(const HiveWriter&) = delete;
  HiveWriter& operator=(const HiveWriter&) = delete;

  bool Holding() const { return m_holding; }
  void End() {
    if (m_pid <= 0) return;
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_holding = false;
};

TEST_F(CtlConcurrencyTest, AHiveHeldByAnotherWriterGivesBusyAndLosesNoSwitch) {
  StartSystem();
  ASSERT_EQ(Ctl({"set", "A", "key:B"}).code, cli::kExitOk);
  const WindowHandle service = FindWindow(kTaskWindowTitle);
  ASSERT_NE(service, 0u);
  const auto before = Stored();
  {
    HiveWriter writer(4s);
    ASSERT_TRUE(writer.Holding());
    // The set reads the selection and then waits for the hive; the switch comes while it waits.
    const Running set = Start({"set", "C", "key:D"});
    std::this_thread::sleep_for(300ms);
    const Running switching = Start({"profile", "switch", "2"});
    std::this_thread::sleep_for(200ms);
    // The service's window keeps answering while it waits for the settings.
    const auto sent = Clock::now();
    EXPECT_TRUE(TrySendMessage(service, kWmNull, 0, 0).has_value());
    EXPECT_LT(Clock::now() - sent, 1500ms);

    const CtlResult switched = Finish(switching);
    EXPECT_EQ(switched.code, cli::kExitBusy) << switched.out;
    EXPECT_TRUE(Contains(switched.out, kBusy)) << switched.out;
    const CtlResult setResult = Finish(set);
    EXPECT_EQ(setResult.code, cli::kExitBusy) << setResult.out;
    EXPECT_TRUE(Contains(setResult.out, kBusy)) << setResult.out;
  }
  // Neither command changed anything.
  const auto after = Stored();
  EXPECT_EQ(after->proSettingSel, before->proSettingSel);
  EXPECT_EQ(after->keySetting, before->keySetting);
  EXPECT_EQ(ProfileImage(0)->keys, before->keySetting);

  // Once the hive is free a switch holds, and a set after it works on the profile switched to.
  CtlResult result = Ctl({"profile", "switch", "2"});
  ASSERT_EQ(result.code, cli::kExitOk) << result.out;
  result = Ctl({"set", "C", "key:D"});
  ASSERT_EQ(result.code, cli::kExitOk) << result.out;
  EXPECT_EQ(Stored()->proSettingSel, 1u);
  EXPECT_EQ(AssignmentOf(ProfileImage(1)->keys, 'C'), (KeyAssignment{'C', TypeSingleKey, 'D'}));
  EXPECT_EQ(AssignmentOf(ProfileImage(0)->keys, 'C'), AssignmentOf(before->keySetting, 'C'));
  EXPECT_TRUE(KeyboardHoldsStored());
}

}  // namespace
}  // namespace j6
