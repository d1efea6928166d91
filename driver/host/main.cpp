// zokeyd: the driver host. It plays the kernel for zokey: loads it, gives it a device stack for every
// keyboard on the bus, sends the start and remove requests, and serves its control device "\\.\zokey"
// on $RUNTIME/zokey until SIGTERM or SIGINT, when it removes every stack and unloads the driver.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/host/control_device_server.h"
#include "driver/host/keyboard_stacks.h"
#include "driver/wdm/device_object.h"
#include "driver/zokey.h"
#include "platform/devio/zokey_device_path.h"
#include "platform/log/log.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/usb/node_changes.h"
#include "platform/usb/usb_bus.h"

namespace {

constexpr char kUsage[] =
    "usage: zokeyd [--emulated-only]\n"
    "\n"
    "Hosts the zokey bridge driver for the keyboards on the bus and serves \\\\.\\zokey on\n"
    "$XDG_RUNTIME_DIR/zomak/zokey until SIGTERM or SIGINT.\n"
    "  --emulated-only   leave real keyboards alone; serve only emulated ones (for tests)\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace j6;
  usb::UsbBusOptions busOptions;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--emulated-only") == 0) {
      busOptions.realDevices = false;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "zokeyd: unknown argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }

  // Every thread started from here on leaves these signals to the main thread's wait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  const auto runtimeDir = EnsureRuntimeDir(&error);
  if (!runtimeDir) {
    log::Error("%s", error.c_str());
    return 1;
  }

  host::CControlDeviceServer server(*runtimeDir);
  wdm::IoSetDosDevicesDirectory(&server);
  wdm::DRIVER_OBJECT* driver = nullptr;
  const NTSTATUS loaded = wdm::IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &driver);
  if (!NT_SUCCESS(loaded)) {
    log::Error("the driver did not load (0x%08X)", static_cast<unsigned>(loaded));
    wdm::IoSetDosDevicesDirectory(nullptr);
    return 1;
  }

  const auto bus = usb::CreateUsbBus(busOptions);
  int exitCode = 0;
  {
    host::CKeyboardStacks stacks(driver, *bus);
    auto watch = bus->Watch(
        [&](usb::UsbChange change, const usb::UsbDeviceInfo& device) { stacks.OnChange(change, device); },
        /*reportPresent=*/true, &error);
    // A keyboard this user may not open is tried again as soon as udev changes its node.
    std::unique_ptr<usb::IUsbWatch> nodeChanges;
    if (watch && busOptions.realDevices) {
      nodeChanges = usb::WatchKeyboardNodeChanges([&] { stacks.RetryNow(); }, &error);
      if (!nodeChanges)
        log::Warning("%s; keyboards that could not be opened are tried on a timer", error.c_str());
    }
    if (!watch) {
      log::Error("cannot watch the keyboards: %s", error.c_str());
      exitCode = 1;
    } else {
      log::Info("serving %s", kZokeyUserPathText);
      int signal = 0;
      sigwait(&signals, &signal);
      log::Info("%s, ending", strsignal(signal));
    }
    nodeChanges.reset();
    watch.reset();      // no change arrives after this
    server.CloseAll();  // open handles end, waiting for a request in progress
    stacks.RemoveAll();
  }
  wdm::IoUnloadDriver(driver);  // removes the link, and with it the socket
  wdm::IoSetDosDevicesDirectory(nullptr);
  return exitCode;
}
