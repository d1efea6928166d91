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
constexpr int kRounds = 25;
constexpr double kTarget = 1.05;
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

// One keyboard request of the apply, as the service's driver wrapper makes it and as the bridge driver
// turns it into a vendor request.
struct Request {
  RecordingKeyboardWriter::Kind kind;
  int number;
  std::vector<uint8_t> bytes;
};

struct Apply {
  std::vector<Request> blocks;  // the combination and macro requests, in order
  KeyTable keyTable{};          // and last the key table
  size_t Count() const { return blocks.size() + 1; }
};

Apply RequestsOfApply(const SettingsImage& settings, const KeyTable& start) {
  KeyboardTables tables;
  tables.keyTable = start;
  RecordingKeyboardWriter writer;
  bench::QuietTranslationHost host;
  auto copy = std::make_unique<SettingsImage>(settings);
  tables.combinationSlots.ReleaseAllCombinationSlots(writer);
  ClearAllMacros(writer);
  TranslateSettings(*copy, tables, writer, host);
  Apply apply;
  for (const auto& request : writer.requests)
    apply.blocks.push_back({request.kind, request.number, request.bytes});
  apply.keyTable = tables.keyTable;
  return apply;
}

struct Transfer {
  usb::ControlSetup setup;
  std::vector<uint8_t> data;
};

// The vendor requests the bridge driver turns the apply's control requests into.
std::vector<Transfer> TransfersOf(const Apply& apply) {
  constexpr uint8_t kOut = usb::kTypeVendor | usb::kRecipientDevice;
  constexpr uint8_t kIn = kOut | usb::kDirIn;
  std::vector<Transfer> transfers;
  for (const auto& request : apply.blocks) {
    const auto number = static_cast<uint16_t>(request.number);
    switch (request.kind) {
      case RecordingKeyboardWriter::Kind::WriteMacro:
        transfers.push_back({{kOut, 3, number, 0, kMacroBlockSize}, request.bytes});
        break;
      case RecordingKeyboardWriter::Kind::WriteCombination:
        transfers.push_back({{kOut, 5, number, 0, kCombinationBlockSize}, request.bytes});
        break;
      case RecordingKeyboardWriter::Kind::ReadCombination:
        transfers.push_back({{kIn, 6, number, 0, kCombinationBlockSize}, std::vector<uint8_t>(8)});
        break;
    }
  }
  transfers.push_back({{kOut, 1, 0, 0, kKeyTableSize}, {apply.keyTable.begin(), apply.keyTable.end()}});
  return transfers;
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

}  // namespace

int main(int argc, char** argv) {
  const bench::fs::path root = bench::MakePrivateSetup("j6-bench-link");
  if (root.empty()) return 1;
  const std::string exeDir = (root / "exe").string() + "/";
  bench::fs::copy_file(bench::BinDir() / "J6_Setting", root / "exe" / "J6_Setting");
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
  auto straightMs = [&] {
    std::vector<uint8_t> buffer(kKeyTableSize);
    const auto start = Clock::now();
    for (const Transfer& transfer : transfers) {
      std::copy(transfer.data.begin(), transfer.data.end(), buffer.begin());
      if (direct->ControlTransfer(transfer.setup, buffer.data(), Deadline::After(std::chrono::seconds(5))) <
          0) {
        return -1.0;
      }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };

  // Each round times all three, one right after the other, so a machine busy with other work weighs on
  // them alike; the figure is the median of the rounds' ratios of the whole apply to the straight
  // requests. The requests through zokeyd alone show what of the difference is the driver host's.
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : kRounds;
  std::vector<double> through;
  std::vector<double> hosted;
  std::vector<double> straight;
  std::vector<double> ratios;
  std::vector<double> hostRatios;
  for (int round = 0; round < rounds + 2; ++round) {
    const double a = applyMs();
    const double b = straightMs();
    const double c = driverMs();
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
  std::printf(
      "full apply (92 keys, 8 combinations, 11 macros), %zu requests at 1 ms, %d rounds side by side\n",
      apply.Count(), rounds);
  auto line = [](const char* what, const std::vector<double>& ms) {
    std::printf("  %-34s median %6.1f ms (min %.1f)\n", what, Median(ms),
                *std::min_element(ms.begin(), ms.end()));
  };
  line("through J6_Setting and zokeyd", through);
  line("through zokeyd alone", hosted);
  line("straight to the emulator", straight);
  std::printf("  zokeyd alone / straight, median of the rounds'  %.3f x\n", Median(hostRatios));
  std::printf("  rounds' ratios of the apply: %s\n", Spread(ratios).c_str());
  std::printf("  ratio, median of the rounds'  %.3f x   target <= %.2f x   %s\n", ratio, kTarget,
              ratio <= kTarget ? "met" : "MISSED");
  direct.reset();
  bench::fs::remove_all(root);
  return ratio <= kTarget ? 0 : 1;
}
