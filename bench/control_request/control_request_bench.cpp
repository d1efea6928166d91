// What the driver stack costs a control request: the median round trip of a request from a client
// through zokeyd to an emulated keyboard answering at once, beside the median of the same transfer sent
// to the emulator directly. Both programs are started from this program's folder, in a runtime folder
// of its own. What the stack adds to each request is judged against its target; the program fails when
// one request misses it. It runs twice, as the processes come and with every process on one processor
// (bench/support/one_cpu.h), since a request's cost on a busy machine is mostly its processes' wake-ups.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench/service/bench_support.h"
#include "bench/support/one_cpu.h"
#include "platform/devio/device_io.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/devio/zokey_device_path.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/usb/usb_bus.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 200;
constexpr int kRounds = 3000;
constexpr double kTargetMicroseconds = 100.0;
constexpr char kSerial[] = "BENCH01";

struct Figures {
  double median = 0;
  double p90 = 0;
};

Figures Measure(const std::function<bool()>& roundTrip) {
  for (int i = 0; i < kWarmUp; ++i) roundTrip();
  std::vector<double> micros;
  micros.reserve(kRounds);
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Clock::now();
    if (!roundTrip()) {
      std::fprintf(stderr, "bench_control_request: a request failed\n");
      std::exit(1);
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[micros.size() * 9 / 10]};
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

struct Request {
  const char* name;
  uint32_t code;
  uint8_t bRequest;
  uint16_t length;
};

}  // namespace

static int Measure(bool pinned) {
  using namespace j6;
  // Our own runtime folder, so a running system is neither disturbed nor measured.
  const std::string folder = testing::ScratchDir("j6-bench");
  if (folder.empty()) return 1;
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  if (!EnsureRuntimeDir()) return 1;

  int exitCode = 0;
  {
    bench::Program keyboard(bench::BinDir() / "j6-keyboard", {"--serial", kSerial});
    auto bus = usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
    std::unique_ptr<usb::IUsbDevice> direct;
    if (!WaitUntil([&] { return (direct = bus->Open(usb::UsbInterfaceName(kSerial))) != nullptr; }, 10s)) {
      std::fprintf(stderr, "bench_control_request: the emulator did not come up\n");
      return 1;
    }

    const Request requests[] = {
        {"read key table (608 bytes in)", IOCTL_ZOKEY_READ_KEYTABLE, 2, 608},
        {"get value 8 (1 byte in)", IOCTL_ZOKEY_GET_VALUE8, 8, 1},
    };
    std::vector<Figures> bare;
    std::vector<uint8_t> buffer(608);
    for (const Request& request : requests) {
      const usb::ControlSetup setup{usb::kDirIn | usb::kTypeVendor | usb::kRecipientDevice, request.bRequest,
                                    0, 0, request.length};
      bare.push_back(Measure([&] {
        return direct->ControlTransfer(setup, buffer.data(), Deadline::After(5s)) == request.length;
      }));
    }
    direct.reset();

    bench::Program zokeyd(bench::BinDir() / "zokeyd", {"--emulated-only"});
    auto opener = devio::CreateDeviceOpener();
    std::unique_ptr<devio::IDeviceHandle> handle;
    uint32_t bytes = 0;
    const bool ready = WaitUntil(
        [&] {
          if (!handle) handle = opener->CreateFile(kZokeyUserPath);
          return handle &&
                 handle->DeviceIoControl(IOCTL_ZOKEY_READ_KEYTABLE, nullptr, 0, buffer.data(), 608, &bytes,
                                         Deadline::After(5s)) &&
                 bytes == 608;
        },
        20s);
    if (!ready) {
      std::fprintf(stderr, "bench_control_request: zokeyd did not start the keyboard\n");
      return 1;
    }

    std::printf("median round trip, %d requests each, emulator without latency (microseconds), %s\n", kRounds,
                pinned ? "every process on one processor" : "unpinned");
    std::printf("%-32s %14s %14s %14s %10s\n", "request", "emulator", "via zokeyd", "stack adds", "p90 via");
    bool missed = false;
    for (size_t i = 0; i < std::size(requests); ++i) {
      const Request& request = requests[i];
      const Figures stacked = Measure([&] {
        return handle->DeviceIoControl(request.code, nullptr, 0, buffer.data(), request.length, &bytes,
                                       Deadline::After(5s)) &&
               bytes == request.length;
      });
      const double added = stacked.median - bare[i].median;
      const bool met = added < kTargetMicroseconds;
      missed = missed || !met;
      std::printf("%-32s %14.1f %14.1f %14.1f %10.1f   %s\n", request.name, bare[i].median, stacked.median,
                  added, stacked.p90, met ? "met" : "MISSED");
    }
    std::printf("target: the stack adds under %.0f microseconds to each request\n", kTargetMicroseconds);
    if (missed) exitCode = 1;
    handle.reset();
  }
  std::filesystem::remove_all(folder);
  return exitCode;
}

int main(int argc, char** argv) {
  if (j6::bench::TakePinnedOption(argc, argv)) return Measure(true);
  const int unpinned = Measure(false);
  const int pinned = j6::bench::RunPinnedCopy(argc, argv);
  return unpinned == 0 && pinned == 0 ? 0 : 1;
}
