// j6ctl: the thin program around the command line's logic (ctl.h).
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/ctl.h"
#include "core/profile_folder.h"
#include "platform/devio/device_io.h"
#include "platform/log/log.h"
#include "platform/process/executable_dir.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/usb/usb_bus.h"
#include "text/language_strings.h"

int main(int argc, char** argv) {
  using namespace j6;
  signal(SIGPIPE, SIG_IGN);  // a closed socket of a peer is an error to report, not the end
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string exeDir = ExecutableDir();
  // j6ctl's own words are English; the table gives only the default profile names.
  if (const DataFileLoad texts = LoadLanguageStrings(LanguageApp::kService, exeDir); !texts.fault.empty())
    log::Warning("%s", texts.fault.c_str());

  std::string problem;
  const std::string profileDir = PrepareUserProfileFolder(&problem);
  if (!problem.empty()) log::Error("profile folder: %s", problem.c_str());

  SqliteRegistry registry(SqliteRegistry::UserHivePath(), cli::kHivePatience);
  const auto devices = devio::CreateDeviceOpener();
  const auto bus = usb::CreateUsbBus();
  cli::CtlSystem system{exeDir, profileDir, registry, *devices, *bus, std::cout, std::cerr};
  winsize window{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0)
    system.outputWidth = window.ws_col;
  return cli::RunCtl(arguments, system);
}
