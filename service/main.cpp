// J6_Setting: the resident settings service.
#include <malloc.h>

#include <cstdlib>

#include "service/setting_app.h"

int main(int argc, char** argv) {
  // The service has no window to show; without a desktop it runs on Qt's offscreen platform.
  const bool hasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!hasDisplay && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // Every apply reads and copies the stored images (some hundred kilobytes) again. Freed memory is kept
  // for the next apply instead of being handed back to the system, which would fault every page in
  // afresh each time.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  j6::BlockEndOfSessionSignals();
  j6::CJ4_SettingApp app(argc, argv);
  if (!app.InitInstance()) {
    app.ExitInstance();
    return 0;
  }
  j6::CJ4_SettingApp::exec();
  return app.ExitInstance();
}
