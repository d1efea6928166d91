// A bus of the test's own (dbus-daemon), for desktops and hosts that meet their programs there.
#pragma once

#include <memory>
#include <string>

#include "tests/support/rig.h"

namespace j6::test {

class PrivateBus {
 public:
  enum class Kind {
    kSession,                   // the machine's session configuration: services start on demand
    kSessionActivatingNothing,  // every program on it is one the test started, and ends with it
    kSystem,  // activates nothing: a desktop that asks for a machine's service is told it is not there
  };
  // Nothing, with the reason, when dbus-daemon does not start.
  static std::unique_ptr<PrivateBus> Start(std::string* reason, Kind kind = Kind::kSession);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& Address() const { return m_address; }

 private:
  PrivateBus() = default;
  std::unique_ptr<Child> m_daemon;
  std::string m_address;
};

}  // namespace j6::test
