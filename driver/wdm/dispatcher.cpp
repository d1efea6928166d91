#include "driver/wdm/dispatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runtime/deadline.h"
#include "platform/runtime/unix_socket.h"

namespace j6::wdm {

// Each thread sleeps on a wake descriptor of its own, so setting an event wakes only the threads that
// wait for that event, and queued work wakes only its thread.
struct KTHREAD {
  std::deque<std::function<void()>> apcs;     // guarded by the dispatcher lock
  KEVENT* waitingFor = nullptr;               // guarded by the dispatcher lock
  Deadline waitDeadline = Deadline::Never();  // of the wait in progress, for its queued work
  UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

namespace {

struct Dispatcher {
  std::mutex lock;
  std::vector<KTHREAD*> waiting;  // threads inside KeWaitForSingleObject
};

Dispatcher& TheDispatcher() {
  static auto* dispatcher = new Dispatcher();  // never destroyed: threads may wait until the very end
  return *dispatcher;
}

void Wake(KTHREAD* thread) {
  const uint64_t one = 1;
  while (::write(thread->wake.Get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Seconds between 1601-01-01 (the kernel's epoch) and 1970-01-01, in 100-ns units.
constexpr int64_t kEpochDifference = 116444736000000000;

Deadline DeadlineOf(const LARGE_INTEGER* timeout) {
  if (timeout == nullptr) return Deadline::Never();
  int64_t relative = timeout->QuadPart;
  if (relative > 0) {
    const auto sinceUnixEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const int64_t nowSystem = sinceUnixEpoch.count() / 100 + kEpochDifference;
    relative = nowSystem - relative;  // negative while the deadline lies ahead
    if (relative > 0) relative = 0;
  }
  return Deadline::After(std::chrono::nanoseconds(-relative * 100));
}

}  // namespace

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, bool signalled) {
  std::lock_guard guard(TheDispatcher().lock);
  event->Type = type;
  event->SignalState = signalled ? 1 : 0;
}

int32_t KeSetEvent(KEVENT* event) {
  Dispatcher& dispatcher = TheDispatcher();
  std::lock_guard guard(dispatcher.lock);
  const int32_t previous = event->SignalState;
  event->SignalState = 1;
  for (KTHREAD* thread : dispatcher.waiting) {
    if (thread->waitingFor == event) Wake(thread);
  }
  return previous;
}

void KeClearEvent(KEVENT* event) {
  std::lock_guard guard(TheDispatcher().lock);
  event->SignalState = 0;
}

int32_t KeReadStateEvent(KEVENT* event) {
  std::lock_guard guard(TheDispatcher().lock);
  return event->SignalState;
}

KTHREAD* KeGetCurrentThread() {
  thread_local KTHREAD thread;
  return &thread;
}

void KeInsertQueueApc(KTHREAD* thread, std::function<void()> routine) {
  std::lock_guard guard(TheDispatcher().lock);
  thread->apcs.push_back(std::move(routine));
  // The calling thread runs its queue before it next sleeps; another has to be woken for it.
  if (thread != KeGetCurrentThread()) Wake(thread);
}

Deadline KeCurrentWaitDeadline() {
  return KeGetCurrentThread()->waitDeadline;
}

NTSTATUS KeWaitForSingleObject(KEVENT* event, const LARGE_INTEGER* timeout) {
  const Deadline deadline = DeadlineOf(timeout);
  KTHREAD* self = KeGetCurrentThread();
  Dispatcher& dispatcher = TheDispatcher();
  std::unique_lock lock(dispatcher.lock);
  for (;;) {
    // Queued work first: it is usually what signals the event being waited on.
    while (!self->apcs.empty()) {
      auto apc = std::move(self->apcs.front());
      self->apcs.pop_front();
      lock.unlock();
      // A wait inside queued work puts the deadline of the wait around it back when it ends.
      const Deadline outer = self->waitDeadline;
      self->waitDeadline = deadline;
      apc();
      self->waitDeadline = outer;
      lock.lock();
    }
    if (event->SignalState != 0) {
      if (event->Type == SynchronizationEvent) event->SignalState = 0;
      return STATUS_SUCCESS;
    }
    if (deadline.Passed()) return STATUS_TIMEOUT;

    self->waitingFor = event;
    dispatcher.waiting.push_back(self);
    lock.unlock();
    pollfd wake{self->wake.Get(), POLLIN, 0};
    ProcessClock().Poll({&wake, 1}, deadline);
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = ::read(self->wake.Get(), &count, sizeof count);
    lock.lock();
    std::erase(dispatcher.waiting, self);
    self->waitingFor = nullptr;
  }
}

}  // namespace j6::wdm
