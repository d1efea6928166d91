#include "service/face/tray_host_watcher.h"

#include <xcb/xfixes.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <string>

#include "platform/log/log.h"

namespace j6 {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// A watcher that does not answer must not hold the service up for the bus's default 25 s.
constexpr int kBusTimeoutMs = 1000;
// Long enough for a panel's watcher, host and selection to come up together; short beside the 2 s in
// which a user expects the icon.
constexpr int kSettleMs = 150;

}  // namespace

TrayProtocol TrayHosts::Preferred() const {
  if (statusNotifierHost) return TrayProtocol::kStatusNotifierItem;
  return xembedOwner != 0 ? TrayProtocol::kXEmbed : TrayProtocol::kNone;
}

bool TrayHosts::Offers(TrayProtocol protocol) const {
  switch (protocol) {
    case TrayProtocol::kStatusNotifierItem:
      return statusNotifierHost;
    case TrayProtocol::kXEmbed:
      return xembedOwner != 0;
    case TrayProtocol::kNone:
      break;
  }
  return false;
}

QString TrayHosts::OwnerOf(TrayProtocol protocol) const {
  switch (protocol) {
    case TrayProtocol::kStatusNotifierItem:
      return watcherOwner;
    case TrayProtocol::kXEmbed:
      return xembedOwner != 0 ? QStringLiteral("%1#%2").arg(xembedOwner).arg(xembedGeneration) : QString();
    case TrayProtocol::kNone:
      break;
  }
  return {};
}

TrayHostWatcher::TrayHostWatcher() : m_bus(QDBusConnection::sessionBus()) {
  m_settle.setSingleShot(true);
  m_settle.setInterval(kSettleMs);
  QObject::connect(&m_settle, &QTimer::timeout, this, [this] {
    if (m_changed) m_changed();
  });
  WatchStatusNotifierWatcher();
  WatchTraySelection();
}

TrayHostWatcher::~TrayHostWatcher() {
  m_xNotifier.reset();  // before the connection whose descriptor it watches
  if (m_x != nullptr) xcb_disconnect(m_x);
}

void TrayHostWatcher::OnHostsChanged() {
  m_settle.start();
}

void TrayHostWatcher::OnWatcherOwnerChanged(const QString&, const QString&, const QString& newOwner) {
  // An icon of a tray that went away goes at once, before a successor comes.
  if (newOwner.isEmpty() && m_changed) m_changed();
  m_settle.start();
}

void TrayHostWatcher::WatchStatusNotifierWatcher() {
  if (!m_bus.isConnected()) return;
  m_busWatcher =
      std::make_unique<QDBusServiceWatcher>(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(m_busWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                   &TrayHostWatcher::OnWatcherOwnerChanged);
  // A watcher can be there before any host registers with it, and a host can leave while it stays.
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
    m_bus.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(signal), this,
                  SLOT(OnHostsChanged()));
  }
}

void TrayHostWatcher::WatchTraySelection() {
  // The selection exists only on an X server; on other platforms the tray is the bus's alone.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  int screenNumber = 0;
  m_x = xcb_connect(nullptr, &screenNumber);
  const xcb_query_extension_reply_t* xfixes =
      xcb_connection_has_error(m_x) == 0 ? xcb_get_extension_data(m_x, &xcb_xfixes_id) : nullptr;
  if (xfixes == nullptr || xfixes->present == 0) {
    log::Warning("the X server cannot tell when a system tray appears; the icon waits for none");
    xcb_disconnect(m_x);
    m_x = nullptr;
    return;
  }
  m_xfixesFirstEvent = xfixes->first_event;
  std::free(xcb_xfixes_query_version_reply(
      m_x, xcb_xfixes_query_version(m_x, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));

  xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(m_x));
  for (int i = 0; i < screenNumber && screen.rem > 0; ++i) xcb_screen_next(&screen);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      m_x, xcb_intern_atom(m_x, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t selection = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  xcb_xfixes_select_selection_input(m_x, screen.data->root, selection,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  // Asked after the notifications are on, so no change falls between the two.
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, selection), nullptr);
  m_xembedOwner = owner != nullptr ? owner->owner : 0;
  m_xembedGeneration = m_xembedOwner != 0 ? 1 : 0;
  std::free(owner);

  m_xNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x), QSocketNotifier::Read);
  QObject::connect(m_xNotifier.get(), &QSocketNotifier::activated, this, [this] { ReadXEvents(); });
  // The replies above may have brought notifications along, which the descriptor no longer shows.
  ReadXEvents();
}

void TrayHostWatcher::ReadXEvents() {
  bool came = false;
  bool went = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
    if ((event->response_type & 0x7F) == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
      if (notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE) {
        m_xembedOwner = notify->owner;
        ++m_xembedGeneration;
        came = true;
      } else {
        m_xembedOwner = 0;
        went = true;
      }
    }
    std::free(event);
  }
  if (xcb_connection_has_error(m_x) != 0) {
    // The X server is gone; the program ends with it, and nothing more comes from this connection.
    m_xNotifier->setEnabled(false);
    m_xembedOwner = 0;
    went = true;
  }
  // An icon of a tray that went away goes at once, before a successor comes.
  if (went && m_changed) m_changed();
  if (came) m_settle.start();
}

TrayHosts TrayHostWatcher::Current() {
  TrayHosts hosts;
  hosts.xembedOwner = m_xembedOwner;
  if (!m_bus.isConnected() || m_bus.interface() == nullptr) return hosts;
  hosts.watcherOwner = m_bus.interface()->serviceOwner(kWatcherService).value();
  if (!hosts.watcherOwner.isEmpty())
    hosts.statusNotifierHost = StatusNotifierHostRegistered(hosts.watcherOwner);
  return hosts;
}

bool TrayHostWatcher::StatusNotifierHostRegistered(const QString& watcherOwner) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      watcherOwner, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = m_bus.call(get, QDBus::Block, kBusTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

}  // namespace j6
