#include "tests/support/doubles/manual_clock.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/runtime/unix_socket.h"

namespace j6 {

namespace {

void Wake(int eventFd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

}  // namespace

ManualClock::ManualClock() : m_now(std::chrono::steady_clock::now()) {}

ManualClock::~ManualClock() {
  std::unique_lock lock(m_mutex);
  m_closing = true;
  for (const Waiter& waiter : m_waiters) Wake(waiter.wakeFd);
  m_waitsChanged.wait(lock, [this] { return m_waiters.empty(); });
}

SteadyTime ManualClock::Now() const {
  const std::lock_guard lock(m_mutex);
  return m_now;
}

int ManualClock::Poll(std::span<pollfd> fds, Deadline deadline) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_closing || deadline.When() <= m_now) {
      const int n = ::poll(fds.data(), fds.size(), 0);
      return n < 0 && errno == EINTR ? 0 : n;
    }
  }
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.Valid()) return -1;
  std::vector<pollfd> all(fds.begin(), fds.end());
  all.push_back({wake.Get(), POLLIN, 0});
  std::list<Waiter>::iterator self;
  {
    const std::lock_guard lock(m_mutex);
    self = m_waiters.insert(m_waiters.end(), {deadline, wake.Get()});
  }
  m_waitsChanged.notify_all();
  auto leave = [&](int result) {
    {
      const std::lock_guard lock(m_mutex);
      m_waiters.erase(self);
    }
    m_waitsChanged.notify_all();
    return result;
  };
  for (;;) {
    const int n = ::poll(all.data(), all.size(), -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return leave(-1);
    int ready = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
      fds[i].revents = all[i].revents;
      if (all[i].revents != 0) ++ready;
    }
    if (ready > 0) return leave(ready);
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = ::read(wake.Get(), &count, sizeof count);
    const std::lock_guard lock(m_mutex);
    if (m_closing || deadline.When() <= m_now) {
      m_waiters.erase(self);
      m_waitsChanged.notify_all();
      return 0;
    }
  }
}

void ManualClock::Advance(std::chrono::nanoseconds length) {
  const std::lock_guard lock(m_mutex);
  m_now += std::chrono::duration_cast<SteadyTime::duration>(length);
  for (const Waiter& waiter : m_waiters) {
    if (waiter.deadline.When() <= m_now) Wake(waiter.wakeFd);
  }
}

std::vector<Deadline> ManualClock::Waits() const {
  std::vector<Deadline> waits;
  {
    const std::lock_guard lock(m_mutex);
    for (const Waiter& waiter : m_waiters) waits.push_back(waiter.deadline);
  }
  std::sort(waits.begin(), waits.end());
  return waits;
}

bool ManualClock::AwaitWaits(size_t count, std::chrono::milliseconds realLimit) const {
  return Await(count, false, realLimit);
}

bool ManualClock::AwaitTimedWaits(size_t count, std::chrono::milliseconds realLimit) const {
  return Await(count, true, realLimit);
}

bool ManualClock::AwaitWait(Deadline deadline, std::chrono::milliseconds realLimit) const {
  std::unique_lock lock(m_mutex);
  return m_waitsChanged.wait_for(lock, realLimit, [&] {
    return std::any_of(m_waiters.begin(), m_waiters.end(),
                       [&](const Waiter& waiter) { return waiter.deadline == deadline; });
  });
}

bool ManualClock::Await(size_t count, bool timedOnly, std::chrono::milliseconds realLimit) const {
  std::unique_lock lock(m_mutex);
  return m_waitsChanged.wait_for(lock, realLimit, [&] {
    return static_cast<size_t>(std::count_if(m_waiters.begin(), m_waiters.end(), [&](const Waiter& waiter) {
             return !timedOnly || !waiter.deadline.IsNever();
           })) >= count;
  });
}

}  // namespace j6
