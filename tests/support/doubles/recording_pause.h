// Pauses that do not wait: each length is recorded, so tests see the progress display's timing at once.
#pragma once

#include <chrono>
#include <vector>

#include "service/task_pause.h"

namespace j6 {

class RecordingPause final : public IPause {
 public:
  void Pause(std::chrono::milliseconds length) override { pauses.push_back(length); }
  std::vector<std::chrono::milliseconds> pauses;
};

}  // namespace j6
