#include "platform/foreground/bus/session_bus.h"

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

}  // namespace j6
