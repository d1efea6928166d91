// The progress display on a desktop: each window it makes is a CProgressDlg, shown in front, moved
// through the apply's positions, and destroyed with the object the apply holds.
#pragma once

#include <string>

#include "service/progress_display.h"

namespace j6 {

class CQtProgressDisplay final : public IProgressDisplay {
 public:
  explicit CQtProgressDisplay(std::string exeDir) : m_exeDir(std::move(exeDir)) {}
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override;

 private:
  std::string m_exeDir;
};

}  // namespace j6
