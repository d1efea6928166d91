#include "service/face/service_faces.h"

#include "config/controls/qt_message_box.h"
#include "service/face/qt_combination_warning.h"
#include "service/face/qt_progress_display.h"
#include "service/face/qt_task_tray.h"
#include "service/headless_progress_display.h"

namespace j6 {

ServiceFaces MakeServiceFaces(const std::string& exeDir) {
  ServiceFaces faces;
  if (HasDesktop()) {
    faces.progressDisplay = std::make_unique<CQtProgressDisplay>(exeDir);
    faces.combinationWarning = std::make_unique<CQtCombinationWarning>(exeDir);
    faces.tray = std::make_unique<CQtTaskTray>(exeDir);
  } else {
    faces.progressDisplay = std::make_unique<CHeadlessProgressDisplay>();
    faces.combinationWarning = std::make_unique<LoggedCombinationWarning>();
    faces.tray = std::make_unique<NoTaskTray>();
  }
  return faces;
}

}  // namespace j6
