// The pauses of the progress display block the service's thread, as the apply always has; tests take
// them from a recorder instead of sleeping.
#pragma once

#include <chrono>
#include <thread>

namespace j6 {

class IPause {
 public:
  virtual ~IPause() = default;
  virtual void Pause(std::chrono::milliseconds length) = 0;
};

class BlockingPause final : public IPause {
 public:
  void Pause(std::chrono::milliseconds length) override { std::this_thread::sleep_for(length); }
};

}  // namespace j6
