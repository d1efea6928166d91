// What the link costs an apply: J6_Setting applies a full set-up (92 keys, 8 combinations, 11 macros)
// through zokeyd to an emulated keyboard that takes 1 ms per request, and the same requests go straight
// to the emulator from here, round by round side by side, so both see the same machine. The target is
// the whole 0x601 message (the settings reloaded, the program list rebuilt) within 1.05 x the straight
// requests; the program fails when it misses. The same requests through zokeyd alone, without the service,
// are timed as well, to show which part of the difference is the driver host's. An argument sets the
// number of rounds.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apply_requests.h"
#include "bench/support/one_cpu.h"
#include "bench_support.h"
#include "core/device_encoding.h"
#include "core/settings_store.h"
#include "core/settings_translator.h"
#include "platform/devio/device_io.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/usb/usb_bus.h"
#include "platform/win/window_messages.h"
#include "quiet_translation_host.h"
#include "service/task_messages.h"
#include "service/usb_driver.h"
#include "tests/service/expected_apply.h"
#include "tests/service/full_setup.h"
#include "tests/support/doubles/recording_keyboard_writer.h"
#include "text/language_strings.h"

namespace {

using namespace j6;
using Clock = std::chrono::steady_clock;
using bench::Apply;
using bench::RequestsOfApply;
using bench::Transfer;
using bench::TransfersOf;
constexpr int kRounds = 41;
constexpr double kTargetPinned = 1.05;
constexpr double kHostTargetPinned = 1.03;
constexpr double kTargetUnpinned = 1.10;
constexpr char kSerial[] = "BENCHLINK";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Lowest, quartiles and highest.
std::string Spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[96];
  const size_t last = values.size() - 1;
  std::snprintf(text, sizeof text, "min %.3f  q1 %.3f  median %.3f  q3 %.3f  max %.3f", values[0],
                values[last / 4], values[last / 2], values[last * 3 / 4], values[last]);
  return text;
}

// The same requests through the service's driver wrapper and zokeyd, without the service around them.
bool SendThroughDriver(CUSBDriver& driver, const Apply& apply) {
  for (const auto& request : apply.blocks) {
    switch (request.kind) {
      case RecordingKeyboardWriter::Kind::WriteMacro: {
        MacroBlock block{};
        std::copy(request.bytes.begin(), request.bytes.end(), block.begin());
        if (!driver.WriteMacro(request.number, block)) return false;
        break;
      }
      case RecordingKeyboardWriter::Kind::WriteCombination: {
        CombinationBlock block{};
        std::copy(request.bytes.begin(), request.bytes.end(), block.begin());
        if (!driver.WriteCombination(request.number, block)) return false;
        break;
      }
      case RecordingKeyboardWriter::Kind::ReadCombination: {
        CombinationBlock block{};
        if (!driver.ReadCombination(request.number, block)) return false;
        break;
      }
    }
  }
  return driver.WriteKeyTable(apply.keyTable);
}

int Measure(int argc, char** argv, bool pinned) {
  const bench::fs::path root = bench::MakePrivateSetup("j6-bench-link");
  if (root.empty()) return 1;
  const std::string exeDir = (root / "exe").string() + "/";
  if (!bench::PlaceProgram(bench::BinDir() / "J6_Setting", root / "exe" / "J6_Setting")) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DISPLAY");
  QCoreApplication app(argc, argv);

  if (!LoadLanguageStrings(LanguageApp::kService, exeDir).fault.empty()) return 1;
  KeyLayout layout{};
  if (LoadKeyLayout(layout, exeDir).count != kKeyCount) return 1;
  const auto setup = testing::FullSetup(layout);
  {
    SqliteRegistry registry(SqliteRegistry::UserHivePath());
    if (!SaveAllSettings(registry, *setup)) {
      std::fprintf(stderr, "bench_service_link: the settings cannot be stored\n");
      return 1;
    }
  }

  bench::Program keyboard(bench::BinDir() / "j6-keyboard", {"--serial", kSerial, "--latency-us", "1000"});
  bench::Program driverHost(bench::BinDir() / "zokeyd", {"--emulated-only"});
  bench::Program service(root / "exe" / "J6_Setting", {});
  WindowHandle window = 0;
  if (!bench::WaitUntil([&] { return (window = FindWindow(kTaskWindowTitle)) != 0; },
                        std::chrono::seconds(20))) {
    std::fprintf(stderr, "bench_service_link: J6_Setting did not come up\n");
    return 1;
  }
  const auto bus = usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
  std::unique_ptr<usb::IUsbDevice> direct;
  if (!bench::WaitUntil([&] { return (direct = bus->Open(usb::UsbInterfaceName(kSerial))) != nullptr; },
                        std::chrono::seconds(20))) {
    std::fprintf(stderr, "bench_service_link: the emulated keyboard did not come up\n");
    return 1;
  }
  const Apply apply = RequestsOfApply(*setup, FactoryKeyTable());
  const std::vector<Transfer> transfers = TransfersOf(apply);
  const auto opener = devio::CreateDeviceOpener();
  CUSBDriver driver(*opener);
  if (!driver.OpenDevice()) {
    std::fprintf(stderr, "bench_service_link: zokeyd does not serve its control device\n");
    return 1;
  }

  // The service is linked once an apply takes the keyboard's own time.
  const double floorMs = static_cast<double>(apply.Count());
  auto applyMs = [&] {
    const auto start = Clock::now();
    if (SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress) != 1) return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  if (!bench::WaitUntil([&] { return applyMs() >= floorMs; }, std::chrono::seconds(30))) {
    std::fprintf(stderr, "bench_service_link: J6_Setting did not connect to the keyboard\n");
    return 1;
  }
  auto driverMs = [&] {
    const auto start = Clock::now();
    if (!SendThroughDriver(driver, apply)) return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  auto straightMs = [&] { return bench::SendStraight(*direct, transfers); };

  // Each round times all three, one right after the other, the straight requests in the middle and the
  // other two taking turns before them, so a machine busy with other work weighs on them alike; the figure is
  // the median of the rounds' ratios of the whole apply to the straight requests. The requests through zokeyd
  // alone show what of the difference is the driver host's.
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : kRounds;
  std::vector<double> through;
  std::vector<double> hosted;
  std::vector<double> straight;
  std::vector<double> ratios;
  std::vector<double> hostRatios;
  for (int round = 0; round < rounds + 2; ++round) {
    // The straight requests in the middle, next to both, the other two in turn first.
    double a = 0;
    double c = 0;
    if (round % 2 == 0) a = applyMs();
    if (round % 2 != 0) c = driverMs();
    const double b = straightMs();
    if (round % 2 == 0) c = driverMs();
    if (round % 2 != 0) a = applyMs();
    if (a < 0 || b < 0 || c < 0) {
      std::fprintf(stderr, "bench_service_link: a request failed\n");
      return 1;
    }
    if (round >= 2) {  // the first rounds warm the caches
      through.push_back(a);
      straight.push_back(b);
      hosted.push_back(c);
      ratios.push_back(a / b);
      hostRatios.push_back(c / b);
    }
  }
  const double ratio = Median(ratios);
  const double hostRatio = Median(hostRatios);
  std::printf(
      "full apply (92 keys, 8 combinations, 11 macros), %zu requests at 1 ms, %d rounds side by side, %s\n",
      apply.Count(), rounds, pinned ? "every process on one processor" : "unpinned");
  auto line = [](const char* what, const std::vector<double>& ms) {
    std::printf("  %-34s median %6.1f ms (min %.1f)\n", what, Median(ms),
                *std::min_element(ms.begin(), ms.end()));
  };
  line("through J6_Setting and zokeyd", through);
  line("through zokeyd alone", hosted);
  line("straight to the emulator", straight);
  std::printf("  rounds' ratios of the apply: %s\n", Spread(ratios).c_str());
  const double target = pinned ? kTargetPinned : kTargetUnpinned;
  const double hostTarget = pinned ? kHostTargetPinned : kTargetUnpinned;
  const bool met = ratio <= target;
  const bool hostMet = hostRatio <= hostTarget;
  std::printf("  through J6_Setting / straight, median of the rounds'  %.3f x   target <= %.2f x   %s\n",
              ratio, target, met ? "met" : "MISSED");
  std::printf("  through zokeyd alone / straight, median of the rounds' %.3f x   target <= %.2f x   %s\n",
              hostRatio, hostTarget, hostMet ? "met" : "MISSED");
  direct.reset();
  bench::fs::remove_all(root);
  return met && hostMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::TakePinnedOption(argc, argv)) return Measure(argc, argv, true);
  const int unpinned = Measure(argc, argv, false);
  const int pinned = bench::RunPinnedCopy(argc, argv);
  return unpinned == 0 && pinned == 0 ? 0 : 1;
}
