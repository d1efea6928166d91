// J6_Setting: the resident settings service.
#include <cstdlib>

#include "service/setting_app.h"

int main(int argc, char** argv) {
  // The service has no window to show; without a desktop it runs on Qt's offscreen platform.
  const bool hasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!hasDisplay && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  j6::BlockEndOfSessionSignals();
  j6::CJ4_SettingApp app(argc, argv);
  if (!app.InitInstance()) {
    app.ExitInstance();
    return 0;
  }
  app.exec();
  return app.ExitInstance();
}
