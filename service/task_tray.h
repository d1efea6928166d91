// The task window's face on the desktop: the program icon, the tray icon and its menu. The service runs
// without one where there is no tray; the tray of the desktop implements this interface.
#pragma once

#include <QIcon>

#include <string_view>

#include "platform/win/window_messages.h"

namespace j6 {

class ITaskTray {
 public:
  virtual ~ITaskTray() = default;
  virtual QIcon LoadProgramIcon() = 0;
  // window: the task window, which receives the icon's notifications (0x600, lParam the mouse message)
  // and the menu's commands (WM_COMMAND). tip: the language's title, cut to 127 characters.
  virtual void AddTrayIcon(WindowHandle window, const QIcon& icon, std::u16string_view tip) = 0;
  virtual void RemoveTrayIcon() = 0;
  // The context menu at the cursor; its commands come back to the task window as WM_COMMAND.
  virtual void ShowMenu() = 0;
};

class NoTaskTray final : public ITaskTray {
 public:
  QIcon LoadProgramIcon() override { return {}; }
  void AddTrayIcon(WindowHandle, const QIcon&, std::u16string_view) override {}
  void RemoveTrayIcon() override {}
  void ShowMenu() override {}
};

}  // namespace j6
