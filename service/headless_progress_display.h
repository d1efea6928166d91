// The progress display of a service without a desktop to show windows on: the window exists for the bus
// under its title, so the configuration application still sees that an apply is running, and it keeps
// the positions it was moved through.
#pragma once

#include <memory>
#include <vector>

#include "service/progress_display.h"

namespace j6 {

class CHeadlessProgressDisplay final : public IProgressDisplay {
 public:
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override;

  // The positions of the last window made, in order.
  const std::vector<int>& LastPositions() const { return *m_positions; }

 private:
  std::shared_ptr<std::vector<int>> m_positions = std::make_shared<std::vector<int>>();
};

}  // namespace j6
