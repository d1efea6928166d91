// How close an apply without progress comes to the keyboard's own pace: the task window, in this
// process, applies a full set-up (92 keys, 8 combinations, 11 macros) through zokeyd to an emulated
// keyboard that takes 1 ms per request, and the same requests go straight to the emulator, round by round
// side by side, so both see the same machine; the emulator's own pace (its sleep ends late, its answer
// needs a wake-up) is then in both. The figure of the whole message (reloading the hive and rebuilding
// the program list included) and of its keyboard part are printed as the median of the rounds' ratios to
// the straight requests. It runs twice, as the processes come and then with every process on one
// processor (see bench/support/one_cpu.h); the whole message is judged: within 1.05 x pinned and 1.10 x
// unpinned, and the program fails when one is missed.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "apply_requests.h"
#include "bench/support/one_cpu.h"
#include "bench_support.h"
#include "core/device_encoding.h"
#include "core/settings_store.h"
#include "platform/devio/device_io.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/usb/usb_bus.h"
#include "quiet_translation_host.h"
#include "service/task_messages.h"
#include "service/zomak_task.h"
#include "tests/service/expected_apply.h"
#include "tests/service/full_setup.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/recording_keyboard_writer.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/doubles/recording_program_launcher.h"
#include "tests/support/doubles/recording_progress_display.h"
#include "tests/support/doubles/scripted_foreground_program.h"
#include "text/language_strings.h"

namespace {

using namespace j6;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 41;
constexpr double kTargetPinned = 1.05;
constexpr double kTargetUnpinned = 1.10;
constexpr char kSerial[] = "BENCHAPPLY";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Measure(int argc, char** argv, bool pinned) {
  const bench::fs::path root = bench::MakePrivateSetup("j6-bench-apply");
  if (root.empty()) return 1;
  const std::string exeDir = (root / "exe").string() + "/";
  QCoreApplication app(argc, argv);

  bench::Program keyboard(bench::BinDir() / "j6-keyboard", {"--serial", kSerial, "--latency-us", "1000"});
  bench::Program driverHost(bench::BinDir() / "zokeyd", {"--emulated-only"});
  const auto opener = devio::CreateDeviceOpener();
  {
    CUSBDriver probe(*opener);
    KeyTable table{};
    if (!bench::WaitUntil(
            [&] {
              return (probe.IsOpen() || probe.OpenDevice()) &&
                     probe.ReadKeyTable(table) == KeyTableRead::kRead;
            },
            std::chrono::seconds(15))) {
      std::fprintf(stderr, "bench_service_apply: the emulated keyboard did not come up behind zokeyd\n");
      return 1;
    }
  }

  if (!LoadLanguageStrings(LanguageApp::kService, exeDir).fault.empty()) return 1;
  KeyLayout layout{};
  if (LoadKeyLayout(layout, exeDir).count != kKeyCount) return 1;
  SqliteRegistry registry(SqliteRegistry::UserHivePath());
  const auto setup = testing::FullSetup(layout);
  if (!SaveAllSettings(registry, *setup)) {
    std::fprintf(stderr, "bench_service_apply: the settings cannot be stored\n");
    return 1;
  }
  const bench::Apply requests = bench::RequestsOfApply(*setup, FactoryKeyTable());
  const std::vector<bench::Transfer> transfers = bench::TransfersOf(requests);
  const auto directBus = usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
  const std::unique_ptr<usb::IUsbDevice> direct = directBus->Open(usb::UsbInterfaceName(kSerial));
  if (!direct) {
    std::fprintf(stderr, "bench_service_apply: the emulator does not answer directly\n");
    return 1;
  }

  usb::FakeUsbBus bus;
  ScriptedForegroundProgram foreground;
  RecordingMessageBox messageBox;
  RecordingProgressDisplay progress;
  LoggedCombinationWarning warning;
  NoTaskTray tray;
  RecordingProgramLauncher launcher;
  BlockingPause pause;
  TaskServices services{registry, *opener, bus,  foreground, messageBox,
                        progress, warning, tray, launcher,   pause};
  auto settings = std::make_unique<SettingsImage>();
  KeyLayout taskLayout{};
  CZomakTask task(services, exeDir, exeDir, taskLayout, *settings);
  if (!task.CreateEx() || !task.LinkOpen()) {
    std::fprintf(stderr, "bench_service_apply: the service did not connect\n");
    return 1;
  }

  // The keyboard part alone, as the apply runs it, on a link of its own.
  CUSBDriver link(*opener);
  if (!link.OpenDevice()) {
    std::fprintf(stderr, "bench_service_apply: the second link did not open\n");
    return 1;
  }
  KeyboardTables tables;
  tables.keyTable = task.Tables().keyTable;
  bench::QuietTranslationHost host;

  std::vector<double> wholeRatios;
  std::vector<double> partRatios;
  std::vector<double> whole;
  std::vector<double> keyboardPart;
  std::vector<double> straight;
  const auto wholeMessage = [&] {
    const auto start = Clock::now();
    if (SendMessage(task.Handle(), kMsgApplySettings, 0, kApplyWithoutProgress) != 1) return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  const auto keyboardRequests = [&] {
    auto copy = std::make_unique<SettingsImage>(*setup);
    const auto start = Clock::now();
    tables.combinationSlots.ReleaseAllCombinationSlots(link);
    ClearAllMacros(link);
    TranslateSettings(*copy, tables, link, host);
    if (!link.WriteKeyTable(tables.keyTable)) return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  // The straight requests in the middle of each round, next to both, the other two taking turns first.
  for (int round = 0; round < kRounds + 2; ++round) {
    double wholeMs = 0;
    double partMs = 0;
    if (round % 2 == 0) wholeMs = wholeMessage();
    if (round % 2 != 0) partMs = keyboardRequests();
    const double straightMs = bench::SendStraight(*direct, transfers);
    if (round % 2 == 0) partMs = keyboardRequests();
    if (round % 2 != 0) wholeMs = wholeMessage();
    if (wholeMs < 0 || partMs < 0 || straightMs < 0) {
      std::fprintf(stderr, "bench_service_apply: a request failed\n");
      return 1;
    }
    if (round >= 2) {  // the first rounds warm the caches
      whole.push_back(wholeMs);
      keyboardPart.push_back(partMs);
      straight.push_back(straightMs);
      wholeRatios.push_back(wholeMs / straightMs);
      partRatios.push_back(partMs / straightMs);
    }
  }

  const double wholeRatio = Median(wholeRatios);
  const double target = pinned ? kTargetPinned : kTargetUnpinned;
  const bool met = wholeRatio <= target;
  std::printf("apply without progress, full set-up (92 keys, 8 combinations, 11 macros), %d rounds, %s\n",
              kRounds, pinned ? "every process on one processor" : "unpinned");
  std::printf("  requests per apply        %zu at 1 ms\n", requests.Count());
  const auto line = [](const char* what, const std::vector<double>& ms) {
    std::printf("  %-25s median %6.1f ms, min %6.1f ms\n", what, Median(ms),
                *std::min_element(ms.begin(), ms.end()));
  };
  line("straight to the emulator", straight);
  line("whole 0x601 message", whole);
  line("keyboard requests only", keyboardPart);
  std::printf("  keyboard requests / straight, median of the rounds'  %.3f x\n", Median(partRatios));
  std::printf("  whole message / straight, median of the rounds'      %.3f x   target <= %.2f x   %s\n",
              wholeRatio, target, met ? "met" : "MISSED");
  task.DestroyWindow();
  bench::fs::remove_all(root);
  return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::TakePinnedOption(argc, argv)) return Measure(argc, argv, true);
  const int unpinned = Measure(argc, argv, false);
  const int pinned = bench::RunPinnedCopy(argc, argv);
  return unpinned == 0 && pinned == 0 ? 0 : 1;
}
