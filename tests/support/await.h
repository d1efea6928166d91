// Bounded waits for what another thread or process does, without an event loop: the condition is
// checked every few milliseconds until it holds or the limit passes. Limits are generous, as a loaded
// machine running every test at once under the sanitizers is slow; a test that passes never waits them
// out.
#pragma once

#include <chrono>
#include <thread>

namespace j6::test {

// Whether condition() came to hold within limit.
template <typename Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20),
               std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace j6::test
