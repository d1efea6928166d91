#include "platform/runtime/deadline.h"

#include <atomic>
#include <cerrno>

namespace j6 {

namespace {

// Milliseconds for poll(2): -1 for no limit, rounded up so that a wait never ends before its deadline.
int PollTimeoutMs(Deadline deadline, SteadyTime now) {
  if (deadline.IsNever()) return -1;
  if (deadline.When() <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.When() - now);
  constexpr std::chrono::milliseconds kLongest{24 * 3600 * 1000};
  return static_cast<int>(std::min(left, kLongest).count());
}

class SystemClock final : public IClock {
 public:
  SteadyTime Now() const override { return std::chrono::steady_clock::now(); }

  int Poll(std::span<pollfd> fds, Deadline deadline) override {
    for (;;) {
      const int n = ::poll(fds.data(), fds.size(), PollTimeoutMs(deadline, Now()));
      if (n > 0) return n;
      if (n < 0 && errno != EINTR) return -1;
      // A poll that came back empty before the deadline (an interruption, a long wait cut in pieces).
      if (n == 0 && deadline.Passed()) return 0;
    }
  }
};

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

std::atomic<IClock*>& CurrentClock() {
  static std::atomic<IClock*> clock{&TheSystemClock()};
  return clock;
}

}  // namespace

Deadline Deadline::After(std::chrono::nanoseconds length) {
  const SteadyTime now = ProcessClock().Now();
  if (length <= std::chrono::nanoseconds::zero()) return At(now);
  if (length >= SteadyTime::max() - now) return Never();
  return At(now + std::chrono::duration_cast<SteadyTime::duration>(length));
}

bool Deadline::Passed() const {
  return !IsNever() && m_when <= ProcessClock().Now();
}

std::chrono::nanoseconds Deadline::Left() const {
  if (IsNever()) return std::chrono::nanoseconds::max();
  const SteadyTime now = ProcessClock().Now();
  return m_when <= now ? std::chrono::nanoseconds::zero() : m_when - now;
}

IClock& ProcessClock() {
  return *CurrentClock().load();
}

ScopedClock::ScopedClock(IClock& clock) : m_previous(CurrentClock().exchange(&clock)) {}

ScopedClock::~ScopedClock() {
  CurrentClock().store(m_previous);
}

}  // namespace j6
