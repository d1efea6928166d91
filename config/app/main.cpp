// J6_Config: the configuration application.
#include <QApplication>

#include <memory>
#include <string>
#include <thread>

#include "config/app/config_app.h"
#include "config/controls/qt_file_dialogs.h"
#include "config/controls/qt_message_box.h"
#include "config/controls/skin_image.h"
#include "core/profile_folder.h"
#include "platform/log/log.h"
#include "platform/process/executable_dir.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/usb/usb_bus.h"

int main(int argc, char** argv) {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  QApplication app(argc, argv);
  // Ties the windows to the desktop entry, whose name and icon the desktop shows (the app id on Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral("j6-config"));
  j6::EndPoolThreadsWhenIdle();

  j6::ProgramLauncher launcher;
  j6::C5570K_ConfigApp config(j6::ExecutableDir(), launcher,
                              [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
  if (!config.InitInstance()) return 0;

  std::string problem;
  const std::string profileFolder = j6::PrepareUserProfileFolder(&problem);
  if (!problem.empty()) j6::log::Error("profile folder: %s", problem.c_str());

  j6::SqliteRegistry registry(j6::SqliteRegistry::UserHivePath());
  const std::unique_ptr<j6::usb::IUsbBus> usbBus = j6::usb::CreateUsbBus();
  j6::CQtMessageBox messageBox;
  j6::CQtFileDialogs fileDialogs;
  return config.Run({config.ExeDir(), profileFolder, registry, *usbBus, messageBox, launcher, fileDialogs});
}
