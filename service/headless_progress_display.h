// The progress display of a service without a desktop to show windows on: the window exists for the bus
// under its title, so the configuration application still sees that an apply is running.
#pragma once

#include <memory>

#include "service/progress_display.h"

namespace j6 {

class CHeadlessProgressDisplay final : public IProgressDisplay {
 public:
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override;
};

}  // namespace j6
