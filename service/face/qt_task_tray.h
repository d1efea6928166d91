// CQtTaskTray: the service's icon in the desktop's tray. Its clicks reach the task window as 0x600
// (lParam the mouse message the task window expects), and its menu's commands as WM_COMMAND. Both kinds
// of tray work: an XEmbed tray reports the double click and the right button, and the right button pops
// our own owner-drawn CZomakMenu; a StatusNotifierItem host reports one activation, which opens the
// configuration, and draws the menu itself from the one the icon exports over the bus (dbusmenu), with
// the same two commands.
//
// The icon follows the trays: without one it waits, it comes as soon as one appears, and again when the
// tray restarts. Qt decides once per process which kind of tray its icons use, when the first is made,
// so no icon is made (nor Qt asked about trays) before a tray is there, and later icons keep that kind.
#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <string>

#include "service/face/tray_host_watcher.h"
#include "service/face/zomak_menu.h"
#include "service/task_tray.h"

namespace j6 {

class CQtTaskTray final : public ITaskTray {
 public:
  // hosts: where the trays are followed; the desktop's own watcher when none is given.
  explicit CQtTaskTray(std::string exeDir, std::unique_ptr<ITrayHostSource> hosts = nullptr);
  ~CQtTaskTray() override;

  QIcon LoadProgramIcon() override;
  void AddTrayIcon(WindowHandle window, const QIcon& icon, std::u16string_view tip) override;
  void RemoveTrayIcon() override;
  void ShowMenu() override;

  // What tests look at: the icon while a tray shows it, the kind of tray it is in, the owner-drawn menu
  // while it is shown.
  QSystemTrayIcon* TrayIcon() const { return m_trayIcon.get(); }
  std::optional<TrayProtocol> Protocol() const { return m_protocol; }
  CZomakMenu* Menu() const { return m_menu; }

 private:
  // Makes, remakes or removes the icon after the trays changed.
  void FollowTrays(const TrayHosts& hosts);
  void ShowIcon(TrayProtocol protocol, const QString& owner);
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  std::string m_exeDir;
  std::unique_ptr<ITrayHostSource> m_hosts;
  bool m_added = false;  // between AddTrayIcon and RemoveTrayIcon
  WindowHandle m_window = 0;
  QIcon m_icon;
  QString m_tip;
  // The kind of tray Qt took for the first icon, and the tray that shows the icon now.
  std::optional<TrayProtocol> m_protocol;
  QString m_trayOwner;
  bool m_kindChangeLogged = false;
  std::unique_ptr<QMenu> m_exportedMenu;  // outlives the icon that exports it
  std::unique_ptr<QSystemTrayIcon> m_trayIcon;
  CZomakMenu* m_menu = nullptr;  // deletes itself once closed
};

}  // namespace j6
