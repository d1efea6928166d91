// The service's faces: on a desktop the tray icon with its menu, the progress window and the warning
// dialog; without one (no display, or Qt's offscreen platform) the headless ones, which keep the bus
// windows others look for and write to the log what nobody could see.
#pragma once

#include <memory>
#include <string>

#include "service/combination_warning.h"
#include "service/progress_display.h"
#include "service/task_tray.h"

namespace j6 {

struct ServiceFaces {
  std::unique_ptr<IProgressDisplay> progressDisplay;
  std::unique_ptr<ICombinationWarning> combinationWarning;
  std::unique_ptr<ITaskTray> tray;
};

// exeDir: the folder of the skins' folder, ending with '/'.
ServiceFaces MakeServiceFaces(const std::string& exeDir);

}  // namespace j6
