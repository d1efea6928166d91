// A clock for tests: it stands still until the test moves it on. A wait on it ends when its descriptors
// are ready or when the test has moved the clock past its deadline, so a test sees a time-out at once and
// can also see that a wait is pending, and until when.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "platform/runtime/deadline.h"

namespace j6 {

class ManualClock final : public IClock {
 public:
  // Starts at the system clock's present, so a deadline set on it means much the same on the system
  // clock once the test has put that back.
  ManualClock();
  // Waits still blocked on the clock end as if their deadline had come (their callers look again, on
  // whatever clock is then in place); the clock goes once they have left it.
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  SteadyTime Now() const override;
  int Poll(std::span<pollfd> fds, Deadline deadline) override;

  // Moves the clock on and wakes every wait whose deadline that passes.
  void Advance(std::chrono::nanoseconds length);

  // The deadlines of the waits blocked on this clock now, earliest first ("never" included).
  std::vector<Deadline> Waits() const;
  // Block (at most the given real time, for a test that fails rather than hangs) until at least count
  // waits are blocked on this clock: of any deadline, or of one other than "never". Whether they came.
  bool AwaitWaits(size_t count, std::chrono::milliseconds realLimit = std::chrono::seconds(20)) const;
  bool AwaitTimedWaits(size_t count, std::chrono::milliseconds realLimit = std::chrono::seconds(20)) const;
  // The same until a wait with exactly this deadline is blocked on the clock.
  bool AwaitWait(Deadline deadline, std::chrono::milliseconds realLimit = std::chrono::seconds(20)) const;

 private:
  bool Await(size_t count, bool timedOnly, std::chrono::milliseconds realLimit) const;

  struct Waiter {
    Deadline deadline;
    int wakeFd;
  };

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_waitsChanged;
  SteadyTime m_now;
  std::list<Waiter> m_waiters;
  bool m_closing = false;
};

}  // namespace j6
