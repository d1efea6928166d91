// The waits of the links, timed on the programs themselves: a request through zokeyd to a keyboard that
// never answers ends in the driver's 3 s, within the service's own limit for a request; a transfer to an
// emulated keyboard given a latency takes that latency; a transfer's deadline ends the wait for a keyboard
// that never answers. Each figure is printed with its target; the program fails when one is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/service/bench_support.h"
#include "platform/devio/device_io.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/devio/zokey_device_path.h"
#include "platform/usb/usb_bus.h"

namespace {

using namespace j6;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

bool g_missed = false;

void Report(const char* what, const std::vector<double>& ms, double low, double high) {
  const auto [minimum, maximum] = std::minmax_element(ms.begin(), ms.end());
  const bool met = *minimum >= low && *maximum < high;
  g_missed = g_missed || !met;
  std::printf("  %-48s %8.1f .. %8.1f ms   target %.0f .. %.0f ms   %s\n", what, *minimum, *maximum, low,
              high, met ? "met" : "MISSED");
}

std::unique_ptr<usb::IUsbDevice> OpenKeyboard(usb::IUsbBus& bus, const std::string& serial) {
  std::unique_ptr<usb::IUsbDevice> device;
  bench::WaitUntil([&] { return (device = bus.Open(usb::UsbInterfaceName(serial))) != nullptr; }, 10s);
  return device;
}

}  // namespace

int main() {
  const bench::fs::path root = bench::MakePrivateSetup("j6-bench-link-timing");
  if (root.empty()) return 1;
  const auto bus = usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
  std::printf("waits of the links, 3 rounds each\n");

  {
    bench::Program silent(bench::BinDir() / "j6-keyboard", {"--serial", "BENCHMUTE", "--never-answer"});
    bench::Program driverHost(bench::BinDir() / "zokeyd", {"--emulated-only"});
    const auto opener = devio::CreateDeviceOpener();
    std::unique_ptr<devio::IDeviceHandle> handle;
    uint8_t value = 0;
    auto request = [&] {
      return handle->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, nullptr,
                                     Deadline::After(devio::kControlRequestLimit));
    };
    // Until zokeyd has the keyboard, requests succeed at once; from then on they wait for it.
    if (!bench::WaitUntil(
            [&] {
              if (!handle) handle = opener->CreateFile(kZokeyUserPath);
              return handle && !request() && handle->LastStatus() == STATUS_IO_TIMEOUT;
            },
            60s)) {
      std::fprintf(stderr, "bench_link_timing: zokeyd did not take up the silent keyboard\n");
      return 1;
    }
    // zokeyd tries the keyboard's stack again now and then, as it never starts; only requests that met
    // the keyboard (and timed out) count.
    std::vector<double> ms;
    for (const auto end = Clock::now() + 60s; ms.size() < 3 && Clock::now() < end;) {
      const auto start = Clock::now();
      if (request()) {
        std::this_thread::sleep_for(20ms);  // no stack just now
      } else if (handle->LastStatus() == STATUS_IO_TIMEOUT) {
        ms.push_back(Ms(Clock::now() - start).count());
      }
    }
    if (ms.size() < 3) {
      std::fprintf(stderr, "bench_link_timing: requests to the silent keyboard did not time out\n");
      return 1;
    }
    Report("request through zokeyd, keyboard silent", ms, 3000,
           std::chrono::duration<double, std::milli>(devio::kControlRequestLimit).count());

    auto device = OpenKeyboard(*bus, "BENCHMUTE");
    if (!device) return 1;
    ms.clear();
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      if (device->ControlTransfer({0xC0, 8, 0, 0, 1}, &value, Deadline::After(300ms)) !=
          usb::kUsbErrorTimeout) {
        std::fprintf(stderr, "bench_link_timing: a transfer to the silent keyboard did not time out\n");
        return 1;
      }
      ms.push_back(Ms(Clock::now() - start).count());
    }
    Report("transfer with a 300 ms deadline, keyboard silent", ms, 300, 400);
  }
  {
    bench::Program slow(bench::BinDir() / "j6-keyboard", {"--serial", "BENCHSLOW", "--latency-us", "100000"});
    auto device = OpenKeyboard(*bus, "BENCHSLOW");
    if (!device) return 1;
    std::vector<double> ms;
    uint8_t value = 0;
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      if (device->ControlTransfer({0xC0, 8, 0, 0, 1}, &value, Deadline::After(5s)) != 1) return 1;
      ms.push_back(Ms(Clock::now() - start).count());
    }
    Report("transfer to a keyboard of 100 ms latency", ms, 100, 150);
  }
  bench::fs::remove_all(root);
  return g_missed ? 1 : 0;
}
