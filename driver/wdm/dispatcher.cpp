#include "driver/wdm/dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace j6::wdm {

struct KTHREAD {
  std::deque<std::function<void()>> apcs;  // guarded by the dispatcher lock
};

namespace {

std::mutex& DispatcherLock() {
  static std::mutex lock;
  return lock;
}

std::condition_variable& DispatcherWake() {
  static std::condition_variable wake;
  return wake;
}

// Seconds between 1601-01-01 (the kernel's epoch) and 1970-01-01, in 100-ns units.
constexpr int64_t kEpochDifference = 116444736000000000;

std::optional<std::chrono::steady_clock::time_point> Deadline(const LARGE_INTEGER* timeout) {
  if (timeout == nullptr) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  int64_t relative = timeout->QuadPart;
  if (relative > 0) {
    const auto sinceUnixEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const int64_t nowSystem = sinceUnixEpoch.count() / 100 + kEpochDifference;
    relative = nowSystem - relative;  // negative while the deadline lies ahead
    if (relative > 0) relative = 0;
  }
  return now + std::chrono::nanoseconds(-relative * 100);
}

}  // namespace

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, bool signalled) {
  std::lock_guard guard(DispatcherLock());
  event->Type = type;
  event->SignalState = signalled ? 1 : 0;
}

int32_t KeSetEvent(KEVENT* event) {
  std::lock_guard guard(DispatcherLock());
  const int32_t previous = event->SignalState;
  event->SignalState = 1;
  DispatcherWake().notify_all();
  return previous;
}

void KeClearEvent(KEVENT* event) {
  std::lock_guard guard(DispatcherLock());
  event->SignalState = 0;
}

int32_t KeReadStateEvent(KEVENT* event) {
  std::lock_guard guard(DispatcherLock());
  return event->SignalState;
}

KTHREAD* KeGetCurrentThread() {
  thread_local KTHREAD thread;
  return &thread;
}

void KeInsertQueueApc(KTHREAD* thread, std::function<void()> routine) {
  std::lock_guard guard(DispatcherLock());
  thread->apcs.push_back(std::move(routine));
  DispatcherWake().notify_all();
}

NTSTATUS KeWaitForSingleObject(KEVENT* event, const LARGE_INTEGER* timeout) {
  const auto deadline = Deadline(timeout);
  KTHREAD* self = KeGetCurrentThread();
  std::unique_lock lock(DispatcherLock());
  for (;;) {
    // Queued work first: it is usually what signals the event being waited on.
    while (!self->apcs.empty()) {
      auto apc = std::move(self->apcs.front());
      self->apcs.pop_front();
      lock.unlock();
      apc();
      lock.lock();
    }
    if (event->SignalState != 0) {
      if (event->Type == SynchronizationEvent) event->SignalState = 0;
      return STATUS_SUCCESS;
    }
    if (!deadline) {
      DispatcherWake().wait(lock);
    } else if (DispatcherWake().wait_until(lock, *deadline) == std::cv_status::timeout &&
               self->apcs.empty() && event->SignalState == 0) {
      return STATUS_TIMEOUT;
    }
  }
}

}  // namespace j6::wdm
