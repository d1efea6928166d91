#include "service/face/qt_task_tray.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

bool HasStatusNotifierHost() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() != nullptr &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

}  // namespace

TrayProtocol DetectTrayProtocol() {
  // Qt shows the icon through a StatusNotifierItem host whenever one is registered, and through an
  // XEmbed tray otherwise.
  if (HasStatusNotifierHost()) return TrayProtocol::kStatusNotifierItem;
  return QSystemTrayIcon::isSystemTrayAvailable() ? TrayProtocol::kXEmbed : TrayProtocol::kNone;
}

CQtTaskTray::CQtTaskTray(std::string exeDir, std::optional<TrayProtocol> protocol)
    : m_exeDir(std::move(exeDir)), m_protocol(protocol) {}

CQtTaskTray::~CQtTaskTray() {
  delete m_menu;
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
  if (!m_protocol) m_protocol = DetectTrayProtocol();
  if (*m_protocol == TrayProtocol::kNone) {
    log::Warning("the desktop has no system tray; the service runs without its icon");
    return;
  }
  m_icon = std::make_unique<QSystemTrayIcon>(icon);
  m_icon->setToolTip(ToQString(tip));
  QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
  m_icon->show();
}

void CQtTaskTray::RemoveTrayIcon() {
  m_icon.reset();
}

void CQtTaskTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  int64_t mouseMessage = 0;
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      mouseMessage = kWmLButtonDblClk;
      break;
    case QSystemTrayIcon::Context:
      mouseMessage = kWmRButtonDown;
      break;
    case QSystemTrayIcon::Trigger:
      // A single click on an XEmbed tray is only the first half of a double click; a StatusNotifierItem
      // host never sends a double click, its activation stands for it.
      if (m_protocol == TrayProtocol::kStatusNotifierItem) mouseMessage = kWmLButtonDblClk;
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
