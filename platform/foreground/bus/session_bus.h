// Whether the session announces a bus: without an address, the bus library would start a bus of its own
// for an X display, and a session that has no bus has no desktop on one either.
#pragma once

namespace j6 {

bool SessionBusAnnounced();

}  // namespace j6
