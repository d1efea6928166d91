// CQtTaskTray: the service's icon in the desktop's tray. Its clicks reach the task window as 0x600
// (lParam the mouse message the task window expects) and its menu is our own CZomakMenu, whose commands
// reach the task window as WM_COMMAND. Both kinds of tray work: an XEmbed tray reports the double click
// and the right button; a StatusNotifierItem host reports one activation and a context request, so
// activation opens the configuration there. Without any tray the service runs on without an icon.
#pragma once

#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <string>

#include "service/face/zomak_menu.h"
#include "service/task_tray.h"

namespace j6 {

enum class TrayProtocol { kNone, kXEmbed, kStatusNotifierItem };

// What the desktop offers now.
TrayProtocol DetectTrayProtocol();

class CQtTaskTray final : public ITaskTray {
 public:
  // protocol: the desktop's tray, detected when the icon is added unless given.
  explicit CQtTaskTray(std::string exeDir, std::optional<TrayProtocol> protocol = std::nullopt);
  ~CQtTaskTray() override;

  QIcon LoadProgramIcon() override;
  void AddTrayIcon(WindowHandle window, const QIcon& icon, std::u16string_view tip) override;
  void RemoveTrayIcon() override;
  void ShowMenu() override;

  // What tests look at: the icon while it is added, the menu while it is shown.
  QSystemTrayIcon* TrayIcon() const { return m_icon.get(); }
  CZomakMenu* Menu() const { return m_menu; }

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  std::string m_exeDir;
  std::optional<TrayProtocol> m_protocol;
  WindowHandle m_window = 0;
  std::unique_ptr<QSystemTrayIcon> m_icon;
  CZomakMenu* m_menu = nullptr;  // deletes itself once closed
};

}  // namespace j6
