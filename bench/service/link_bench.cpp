// What the link costs an apply: J6_Setting applies a full set-up (92 keys, 8 combinations, 11 macros)
// through zokeyd to an emulated keyboard that takes 1 ms per request, and the same requests go straight
// to the emulator from here, round by round side by side, so both see the same machine. The target is
// the whole 0x601 message (the settings reloaded, the program list rebuilt) within 1.05 x the straight
// requests; the program fails when it misses.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "core/device_encoding.h"
#include "core/settings_store.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/usb/usb_bus.h"
#include "platform/win/window_messages.h"
#include "service/task_messages.h"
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

struct Transfer {
  usb::ControlSetup setup;
  std::vector<uint8_t> data;
};

// The vendor requests the bridge driver turns the apply's control requests into.
std::vector<Transfer> TransfersOfApply(const SettingsImage& settings, const KeyTable& start) {
  KeyboardTables tables;
  tables.keyTable = start;
  RecordingKeyboardWriter writer;
  testing::SilentTranslationHost host;
  auto copy = std::make_unique<SettingsImage>(settings);
  tables.combinationSlots.ReleaseAllCombinationSlots(writer);
  ClearAllMacros(writer);
  TranslateSettings(*copy, tables, writer, host);
  constexpr uint8_t kOut = usb::kTypeVendor | usb::kRecipientDevice;
  constexpr uint8_t kIn = kOut | usb::kDirIn;
  std::vector<Transfer> transfers;
  for (const auto& request : writer.requests) {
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
  transfers.push_back({{kOut, 1, 0, 0, kKeyTableSize}, {tables.keyTable.begin(), tables.keyTable.end()}});
  return transfers;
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

  LoadLanguageStrings(LanguageApp::kService, exeDir);
  KeyLayout layout{};
  LoadKeyLayout(layout, exeDir);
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
  const std::vector<Transfer> transfers = TransfersOfApply(*setup, FactoryKeyTable());

  // The service is linked once an apply takes the keyboard's own time.
  const double floorMs = static_cast<double>(transfers.size());
  auto applyMs = [&] {
    const auto start = Clock::now();
    if (SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress) != 1) return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  if (!bench::WaitUntil([&] { return applyMs() >= floorMs; }, std::chrono::seconds(30))) {
    std::fprintf(stderr, "bench_service_link: J6_Setting did not connect to the keyboard\n");
    return 1;
  }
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

  // Each round times both, one right after the other, so a machine busy with other work weighs on both
  // alike; the figure is the median of the rounds' ratios.
  std::vector<double> through;
  std::vector<double> straight;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds + 2; ++round) {
    const double a = applyMs();
    const double b = straightMs();
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "bench_service_link: a request failed\n");
      return 1;
    }
    if (round >= 2) {  // the first rounds warm the caches
      through.push_back(a);
      straight.push_back(b);
      ratios.push_back(a / b);
    }
  }
  const double throughMedian = Median(through);
  const double straightMedian = Median(straight);
  const double ratio = Median(ratios);
  std::printf(
      "full apply (92 keys, 8 combinations, 11 macros), %zu requests at 1 ms, %d rounds side by side\n",
      transfers.size(), kRounds);
  std::printf("  through J6_Setting and zokeyd   median %.1f ms (min %.1f)\n", throughMedian,
              *std::min_element(through.begin(), through.end()));
  std::printf("  straight to the emulator        median %.1f ms (min %.1f)\n", straightMedian,
              *std::min_element(straight.begin(), straight.end()));
  std::printf("  ratio, median of the rounds'  %.3f x   target <= %.2f x   %s\n", ratio, kTarget,
              ratio <= kTarget ? "met" : "MISSED");
  direct.reset();
  bench::fs::remove_all(root);
  return ratio <= kTarget ? 0 : 1;
}
