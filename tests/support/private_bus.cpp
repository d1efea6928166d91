#include "tests/support/private_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace j6::test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A bus that lets everyone talk to and own everything, and starts no service on demand.
fs::path WriteConfig(const char* type) {
  const fs::path config = Sandbox() / (std::string(type) + "-bus.conf");
  std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>)" << type << R"(</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  return config;
}

}  // namespace

std::unique_ptr<PrivateBus> PrivateBus::Start(std::string* reason, Kind kind) {
  const fs::path daemon = ProgramInPath("dbus-daemon");
  if (daemon.empty()) {
    *reason = "dbus-daemon is not installed (package dbus)";
    return nullptr;
  }
  const bool system = kind == Kind::kSystem;
  const std::string configuration =
      kind == Kind::kSession ? "--session"
                             : "--config-file=" + WriteConfig(system ? "system" : "session").string();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    *reason = "no pipe for the bus's address";
    return nullptr;
  }
  auto bus = std::unique_ptr<PrivateBus>(new PrivateBus());
  bus->m_daemon = std::make_unique<Child>(
      daemon, std::vector<std::string>{configuration, "--nofork", "--print-address=3"},
      Sandbox() / (system ? "dbus-system.log" : "dbus-session.log"), std::vector<std::string>{}, pipeFds[1]);
  ::close(pipeFds[1]);
  pollfd p{pipeFds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 30000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') bus->m_address += c;
  ::close(pipeFds[0]);
  if (bus->m_address.empty()) {
    *reason = "dbus-daemon did not start: " + bus->m_daemon->Log();
    return nullptr;
  }
  return bus;
}

PrivateBus::~PrivateBus() {
  if (m_daemon) m_daemon->Stop(5s);
}

}  // namespace j6::test
