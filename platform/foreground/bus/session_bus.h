// Whether the session announces a bus: without an address, the bus library would start a bus of its own
// for an X display, and a session that has no bus has no desktop on one either.
#pragma once

#include <QString>

#include <string>

namespace j6 {

bool SessionBusAnnounced();

// The unique name that owns a well-known name on the session bus now, for a source that believes that
// program only; when there is none, why not (who: the program's name for the message).
struct SessionBusOwner {
  QString owner;
  std::string problem;
};
SessionBusOwner OwnerOnSessionBus(const char* name, const char* who);

}  // namespace j6
