// Deadlines on the process's clock, and the clock tests put in its place.
#include "platform/runtime/deadline.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "platform/runtime/unix_socket.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

TEST(Deadline, NowHasPassedNeverDoesNotAndOthersPassWithTheClock) {
  ManualClock clock;
  ScopedClock useIt(clock);
  EXPECT_TRUE(Deadline::Now().Passed());
  EXPECT_EQ(Deadline::Now().Left(), 0ns);
  EXPECT_FALSE(Deadline::Never().Passed());
  EXPECT_TRUE(Deadline::Never().IsNever());
  EXPECT_EQ(Deadline::Never().Left(), std::chrono::nanoseconds::max());

  const Deadline soon = Deadline::After(250ms);
  EXPECT_EQ(soon, Deadline::At(clock.Now() + 250ms));
  EXPECT_FALSE(soon.Passed());
  EXPECT_EQ(soon.Left(), 250ms);
  clock.Advance(249ms);
  EXPECT_EQ(soon.Left(), 1ms);
  clock.Advance(1ms);
  EXPECT_TRUE(soon.Passed());
  EXPECT_EQ(soon.Left(), 0ns);

  // Nothing to wait, or more than the clock can count, are spelled as such.
  EXPECT_TRUE(Deadline::After(0ms).Passed());
  EXPECT_TRUE(Deadline::After(-5s).Passed());
  EXPECT_TRUE(Deadline::After(std::chrono::nanoseconds::max()).IsNever());

  const Deadline later = Deadline::After(1s);
  EXPECT_EQ(later.Earlier(Deadline::Never()), later);
  EXPECT_EQ(Deadline::Never().Earlier(later), later);
  EXPECT_EQ(later.Earlier(Deadline::Now()), Deadline::Now());
}

TEST(Deadline, TheSystemClockLooksWithoutWaitingWhenTheDeadlineHasPassed) {
  UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  pollfd p{event.Get(), POLLIN, 0};
  EXPECT_EQ(ProcessClock().Poll({&p, 1}, Deadline::Now()), 0);
  const uint64_t one = 1;
  ASSERT_EQ(::write(event.Get(), &one, sizeof one), 8);
  EXPECT_EQ(ProcessClock().Poll({&p, 1}, Deadline::Never()), 1);
  EXPECT_NE(p.revents & POLLIN, 0);
}

// A wait on the manual clock ends when its descriptor is ready, or when the clock is moved to its
// deadline, and never by real time passing; the test can see it waiting, and until when.
TEST(ManualClock, WaitsEndWhenTheirDescriptorIsReadyOrTheClockReachesTheirDeadline) {
  ManualClock clock;
  UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  int result = -2;
  const Deadline deadline = Deadline::At(clock.Now() + 3s);
  std::thread waiter([&] {
    pollfd p{event.Get(), POLLIN, 0};
    result = clock.Poll({&p, 1}, deadline);
  });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  EXPECT_EQ(clock.Waits(), std::vector<Deadline>{deadline});
  clock.Advance(2999ms);
  ASSERT_TRUE(clock.AwaitWait(deadline));
  clock.Advance(1ms);
  waiter.join();
  EXPECT_EQ(result, 0);

  std::thread reader([&] {
    pollfd p{event.Get(), POLLIN, 0};
    result = clock.Poll({&p, 1}, Deadline::Never());
  });
  ASSERT_TRUE(clock.AwaitWaits(1));
  EXPECT_EQ(clock.Waits(), std::vector<Deadline>{Deadline::Never()});
  clock.Advance(std::chrono::hours(1000));
  const uint64_t one = 1;
  ASSERT_EQ(::write(event.Get(), &one, sizeof one), 8);
  reader.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(clock.Waits().empty());
}

TEST(ManualClock, AClockThatGoesReleasesItsWaitsAndThePutBackClockTakesOver) {
  UniqueFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  std::thread waiter;
  std::atomic<bool> done{false};
  {
    ManualClock clock;
    ScopedClock useIt(clock);
    waiter = std::thread([&] {
      pollfd p{event.Get(), POLLIN, 0};
      // As a server's loop waits: the clock in place at each turn.
      while (ProcessClock().Poll({&p, 1}, Deadline::Never()) == 0) {
      }
      done = true;
    });
    ASSERT_TRUE(clock.AwaitWaits(1));
  }
  EXPECT_FALSE(done);
  const uint64_t one = 1;
  ASSERT_EQ(::write(event.Get(), &one, sizeof one), 8);
  waiter.join();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace j6
