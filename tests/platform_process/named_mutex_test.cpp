#include "platform/process/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/process/program_launcher.h"

namespace j6 {
namespace {

TEST(NamedMutex, SecondHolderSeesItExistUntilTheFirstIsGone) {
  auto first = std::make_unique<NamedMutex>("ZOMAKJ6_MUTEX");
  EXPECT_EQ(first->State(), MutexState::kOwned);
  EXPECT_TRUE(NamedMutex("ZOMAKJ6_MUTEX").AlreadyExists());
  EXPECT_EQ(NamedMutex("J6_KEYBORAD_DRIVER").State(), MutexState::kOwned);  // names are separate
  EXPECT_EQ(NamedMutex("zomakj6_mutex").State(), MutexState::kOwned);       // and case-sensitive
  first.reset();
  EXPECT_EQ(NamedMutex("ZOMAKJ6_MUTEX").State(), MutexState::kOwned);
}

TEST(NamedMutex, NamesThatCouldLeaveTheFolderAreRefused) {
  for (const char* name : {"", "../escape", "a/b", ".hidden", "..", "sp ace", "tab\t"}) {
    EXPECT_EQ(NamedMutex(name).State(), MutexState::kFailed) << name;
  }
  EXPECT_EQ(NamedMutex(std::string(129, 'a')).State(), MutexState::kFailed);
  EXPECT_EQ(NamedMutex(std::string(128, 'a')).State(), MutexState::kOwned);
}

TEST(NamedMutex, HeldByAnotherProcessUntilItIsKilled) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedMutex held("J6_KEYBORAD_DRIVER");
    const char state = held.State() == MutexState::kOwned ? 'o' : 'x';
    if (::write(ready[1], &state, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(state, 'o');

  EXPECT_TRUE(NamedMutex("J6_KEYBORAD_DRIVER").AlreadyExists());
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(NamedMutex("J6_KEYBORAD_DRIVER").State(), MutexState::kOwned);
}

TEST(NamedMutex, StartedProgramsDoNotInheritIt) {
  auto held = std::make_unique<NamedMutex>("ZOMAKJ6_MUTEX");
  ASSERT_EQ(held->State(), MutexState::kOwned);
  const pid_t child = SpawnProcess("/bin/sleep", {"5"});
  ASSERT_GT(child, 0);
  held.reset();
  // Had the child kept a copy of the lock, the name would still be taken.
  EXPECT_EQ(NamedMutex("ZOMAKJ6_MUTEX").State(), MutexState::kOwned);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace j6
