// j6ctl: the keyboard's settings from the command line, for scripts and for people without the desktop.
// It works on the same stored settings and profiles as J6_Config and asks the same service, J6_Setting,
// to bring them to the keyboard; it reads the keyboard itself through the driver host only to show or
// check what the keyboard holds.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/devio/device_io.h"
#include "platform/registry/registry.h"
#include "platform/usb/usb_bus.h"

namespace j6::cli {

// Exit codes, the same for every command.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // a file could not be read or written, or the service did not do what was asked
  kExitUsage = 2,        // bad command line: unknown command, key, action, rate or profile number
  kExitBadFile = 3,      // a file to import or load is not one
  kExitUnavailable = 4,  // the service, the driver host or the keyboard is not there
  kExitDifferent = 5,    // the keyboard does not hold what was written
  kExitBusy = 6,         // another program kept the settings past the patience: nothing was changed
};

// How long a command waits for another program's change of the settings to end: for the update lock
// (j6ctl's own and J6_Setting's changes) and, in the program, for the hive itself.
inline constexpr std::chrono::milliseconds kUpdateLockPatience{5000};
inline constexpr std::chrono::milliseconds kHivePatience{3000};

// What the commands reach the system through; the program passes the real ones.
struct CtlSystem {
  std::string exeDir;      // where ButtonPos.xml lies
  std::string profileDir;  // where Profile.ini and Profile/ lie; empty when there is none
  IRegistry& registry;
  devio::IDeviceOpener& devices;
  usb::IUsbBus& bus;
  std::ostream& out;
  std::ostream& err;
  size_t outputWidth = 80;  // columns of the terminal `out` shows in; 80 when it is none
};

// Runs one command line (without the program's name) and returns its exit code. The language table must
// be loaded (the default profile names come from it).
int RunCtl(const std::vector<std::string>& arguments, const CtlSystem& system);

}  // namespace j6::cli
