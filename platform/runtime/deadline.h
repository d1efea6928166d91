// Time for every wait on another process: a Deadline is a point on the monotonic clock by which the wait
// gives up, or "now" (look, do not wait) or "never" (wait as long as it takes), spelled as such. Time is
// read, and waited for, through the process's clock, which tests replace so that no test has to wait on
// real time to see a time-out.
#pragma once

#include <poll.h>

#include <chrono>
#include <span>

namespace j6 {

using SteadyTime = std::chrono::steady_clock::time_point;

class Deadline {
 public:
  // Already come: a wait with it only looks whether the peer is ready.
  static constexpr Deadline Now() { return Deadline(SteadyTime::min()); }
  static constexpr Deadline Never() { return Deadline(SteadyTime::max()); }
  static constexpr Deadline At(SteadyTime when) { return Deadline(when); }
  // That long from now on the process's clock.
  static Deadline After(std::chrono::nanoseconds length);

  bool IsNever() const { return m_when == SteadyTime::max(); }
  SteadyTime When() const { return m_when; }
  bool Passed() const;
  // What is left (zero once passed; the largest duration for never).
  std::chrono::nanoseconds Left() const;
  // The earlier of the two, for a wait bounded by both.
  Deadline Earlier(Deadline other) const { return other.m_when < m_when ? other : *this; }

  friend bool operator==(Deadline, Deadline) = default;
  friend auto operator<=>(Deadline a, Deadline b) { return a.m_when <=> b.m_when; }

 private:
  constexpr explicit Deadline(SteadyTime when) : m_when(when) {}
  SteadyTime m_when;
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual SteadyTime Now() const = 0;
  // poll(2) on fds until one of them is ready or the deadline has come: the count of ready descriptors,
  // 0 at the deadline, -1 with errno on an error (an interrupted poll is resumed, not reported).
  virtual int Poll(std::span<pollfd> fds, Deadline deadline) = 0;
};

// The clock of this process: the system's monotonic clock unless a test has put another in its place.
IClock& ProcessClock();

// Puts clock in place of the process's clock for its lifetime, for tests; made while no other thread
// of the process waits on the clock.
class ScopedClock {
 public:
  explicit ScopedClock(IClock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  IClock* m_previous;
};

}  // namespace j6
