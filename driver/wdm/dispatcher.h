// The kernel's dispatcher, as far as the driver needs it: events, waits with time-outs and the per-thread
// queue of completion work (the kernel's APCs). Every event is guarded by one dispatcher lock, as in the
// kernel, so an event is a plain record a driver can keep in its device extension.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/devio/nt_status.h"
#include "platform/runtime/deadline.h"

namespace j6::wdm {

// Time in 100-ns units: negative is relative to now, positive is absolute system time (since 1601).
struct LARGE_INTEGER {
  int64_t QuadPart = 0;
};

enum EVENT_TYPE : int32_t {
  NotificationEvent = 0,    // stays signalled until cleared; releases every waiter
  SynchronizationEvent = 1  // releases one waiter and resets itself
};

struct KEVENT {
  int32_t Type;
  int32_t SignalState;
};

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, bool signalled);
// Returns the previous state.
int32_t KeSetEvent(KEVENT* event);
void KeClearEvent(KEVENT* event);
int32_t KeReadStateEvent(KEVENT* event);

// STATUS_SUCCESS once the event is signalled, STATUS_TIMEOUT when the time-out passed first; a null
// time-out waits for ever. While it waits, the thread runs the work queued to it with KeInsertQueueApc.
NTSTATUS KeWaitForSingleObject(KEVENT* event, const LARGE_INTEGER* timeout);

// A thread as the kernel sees it: it owns the requests it built, and their final completion runs on it.
struct KTHREAD;
KTHREAD* KeGetCurrentThread();
// Queues work to run on the thread during its next wait. The thread must still be alive: a thread never
// ends while a request it built is outstanding.
void KeInsertQueueApc(KTHREAD* thread, std::function<void()> routine);
// For queued work: the deadline of the wait it runs in (never outside a wait).
Deadline KeCurrentWaitDeadline();

}  // namespace j6::wdm
