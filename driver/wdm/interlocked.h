// Interlocked counts and spin locks on plain fields, so a driver can keep them in its device extension
// or in driver-wide variables exactly as kernel code does.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace j6::wdm {

inline int32_t InterlockedIncrement(int32_t* target) {
  return std::atomic_ref<int32_t>(*target).fetch_add(1) + 1;
}

inline int32_t InterlockedDecrement(int32_t* target) {
  return std::atomic_ref<int32_t>(*target).fetch_sub(1) - 1;
}

// Held only for a few instructions; waiters yield rather than spin hard, as there are more threads than
// cores here.
struct KSPIN_LOCK {
  std::atomic<bool> held{false};
};

inline void KeAcquireSpinLock(KSPIN_LOCK* lock) {
  while (lock->held.exchange(true, std::memory_order_acquire)) {
    while (lock->held.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
}

inline void KeReleaseSpinLock(KSPIN_LOCK* lock) {
  lock->held.store(false, std::memory_order_release);
}

}  // namespace j6::wdm
