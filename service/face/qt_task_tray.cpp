#include "service/face/qt_task_tray.h"

#include <QCursor>
#include <QFile>
#include <QPointer>

#include "config/controls/skin_text.h"
#include "config/controls/skinned_window.h"
#include "platform/log/log.h"
#include "service/task_messages.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

constexpr uint64_t kTrayIconId = 128;

const char* ProtocolName(TrayProtocol protocol) {
  return protocol == TrayProtocol::kStatusNotifierItem ? "StatusNotifierItem host" : "XEmbed tray";
}

}  // namespace

CQtTaskTray::CQtTaskTray(std::string exeDir, std::unique_ptr<ITrayHostSource> hosts)
    : m_exeDir(std::move(exeDir)), m_hosts(std::move(hosts)) {}

CQtTaskTray::~CQtTaskTray() {
  delete m_menu;
  m_trayIcon.reset();  // before the menu it exports
}

QIcon CQtTaskTray::LoadProgramIcon() {
  QIcon icon;
  for (const char* file : {"app_16.png", "app_32.png", "app_48.png", "app.png"}) {
    const QString path = QString::fromStdString(SkinDir(m_exeDir) + "icon/" + file);
    if (QFile::exists(path)) icon.addFile(path);
  }
  return icon;
}

void CQtTaskTray::AddTrayIcon(WindowHandle window, const QIcon& icon, std::u16string_view tip) {
  m_window = window;
  m_icon = icon;
  m_tip = ToQString(tip);
  m_added = true;
  if (!m_hosts) m_hosts = std::make_unique<TrayHostWatcher>();
  m_hosts->SetChangedCallback([this] {
    if (m_added) FollowTrays(m_hosts->Current());
  });
  const TrayHosts hosts = m_hosts->Current();
  if (hosts.Preferred() == TrayProtocol::kNone) {
    log::Info("the desktop has no system tray yet; the icon appears when one does");
  }
  FollowTrays(hosts);
}

void CQtTaskTray::RemoveTrayIcon() {
  m_added = false;
  m_trayIcon.reset();
  m_trayOwner.clear();
}

void CQtTaskTray::FollowTrays(const TrayHosts& hosts) {
  if (!m_added) return;
  // Before the first icon Qt takes the kind the desktop offers; after it, Qt keeps that kind.
  const TrayProtocol protocol = m_protocol.value_or(hosts.Preferred());
  if (!hosts.Offers(protocol)) {
    if (m_trayIcon) log::Info("the system tray went away; the icon comes back with it");
    m_trayIcon.reset();
    m_trayOwner.clear();
    if (m_protocol && hosts.Preferred() != TrayProtocol::kNone && !m_kindChangeLogged) {
      log::Warning(
          "the desktop now offers a %s, where the icon was made for a %s; the icon shows there "
          "once the service is started again",
          ProtocolName(hosts.Preferred()), ProtocolName(*m_protocol));
      m_kindChangeLogged = true;
    }
    return;
  }
  // A tray that restarted has another owner, and knows nothing of the icon shown in the old one.
  const QString owner = hosts.OwnerOf(protocol);
  if (m_trayIcon && owner == m_trayOwner) return;
  ShowIcon(protocol, owner);
}

void CQtTaskTray::ShowIcon(TrayProtocol protocol, const QString& owner) {
  m_trayIcon.reset();
  m_protocol = protocol;
  m_trayOwner = owner;
  m_trayIcon = std::make_unique<QSystemTrayIcon>(m_icon);
  m_trayIcon->setToolTip(m_tip);
  // A host draws the exported menu itself. An XEmbed tray gets none: there the icon's right button pops
  // our own menu, and Qt would pop an exported one as well.
  if (protocol == TrayProtocol::kStatusNotifierItem) {
    if (!m_exportedMenu) m_exportedMenu = BuildExportedTrayMenu(m_exeDir, m_window);
    m_trayIcon->setContextMenu(m_exportedMenu.get());
  }
  QObject::connect(m_trayIcon.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
  m_trayIcon->show();
  log::Info("the icon is in the desktop's %s", ProtocolName(protocol));
}

void CQtTaskTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  const bool host = m_protocol == TrayProtocol::kStatusNotifierItem;
  int64_t mouseMessage = 0;
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      mouseMessage = kWmLButtonDblClk;
      break;
    case QSystemTrayIcon::Context:
      // A host that asks for the context menu shows the exported one.
      if (!host) mouseMessage = kWmRButtonDown;
      break;
    case QSystemTrayIcon::Trigger:
      // A single click on an XEmbed tray is only the first half of a double click; a StatusNotifierItem
      // host never sends a double click, its activation stands for it.
      if (host) mouseMessage = kWmLButtonDblClk;
      break;
    default:
      break;
  }
  if (mouseMessage != 0) PostMessage(m_window, kMsgTrayNotify, kTrayIconId, mouseMessage);
}

void CQtTaskTray::ShowMenu() {
  delete m_menu;
  m_menu = BuildTrayMenu(m_exeDir, m_window).release();
  // The menu lives only while it is shown; its command is posted, so no second loop runs here.
  QPointer<CZomakMenu> menu = m_menu;
  QObject::connect(m_menu, &QMenu::aboutToHide, m_menu, [this, menu] {
    if (menu == m_menu) m_menu = nullptr;
    if (menu) menu->deleteLater();
  });
  m_menu->popup(QCursor::pos());
}

}  // namespace j6
