#include "platform/foreground/bus/session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <cstdlib>
#include <filesystem>

namespace j6 {

bool SessionBusAnnounced() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime != nullptr && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

SessionBusOwner OwnerOnSessionBus(const char* name, const char* who) {
  if (!SessionBusAnnounced()) return {{}, "there is no session bus"};
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return {{}, "there is no session bus"};
  const QDBusReply<QString> owner = bus.interface()->serviceOwner(name);
  if (!owner.isValid()) return {{}, std::string(who) + " is not on the session bus"};
  return {owner.value(), {}};
}

}  // namespace j6
