// How close an apply without progress comes to the keyboard's own pace: the task window applies a full
// set-up (92 keys, 8 combinations, 11 macros) through zokeyd to an emulated keyboard that takes 1 ms per
// request, and the time is set against the floor of requests x 1 ms. The figure of the whole message
// (reloading the hive and rebuilding the program list included) and of its keyboard part are printed;
// the whole message is judged against the target, and the program fails when it misses.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "core/device_encoding.h"
#include "core/settings_store.h"
#include "platform/devio/device_io.h"
#include "platform/registry/sqlite_registry.h"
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
constexpr int kRounds = 30;
constexpr double kRequestMs = 1.0;
constexpr double kTargetTimesFloor = 1.1;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The requests of one apply of these settings: what the translation writes, and the key table.
size_t RequestsOfApply(const SettingsImage& settings) {
  KeyboardTables tables;
  tables.keyTable = FactoryKeyTable();
  RecordingKeyboardWriter writer;
  bench::QuietTranslationHost host;
  auto copy = std::make_unique<SettingsImage>(settings);
  tables.combinationSlots.ReleaseAllCombinationSlots(writer);
  ClearAllMacros(writer);
  TranslateSettings(*copy, tables, writer, host);
  return writer.requests.size() + 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::fs::path root = bench::MakePrivateSetup("j6-bench-apply");
  if (root.empty()) return 1;
  const std::string exeDir = (root / "exe").string() + "/";
  QCoreApplication app(argc, argv);

  bench::Program keyboard(bench::BinDir() / "j6-keyboard",
                          {"--serial", "BENCHAPPLY", "--latency-us", "1000"});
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
  const size_t requests = RequestsOfApply(*setup);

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

  std::vector<double> whole;
  std::vector<double> keyboardPart;
  for (int round = 0; round < kRounds + 2; ++round) {
    auto start = Clock::now();
    if (SendMessage(task.Handle(), kMsgApplySettings, 0, kApplyWithoutProgress) != 1) return 1;
    const double wholeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    auto copy = std::make_unique<SettingsImage>(*setup);
    start = Clock::now();
    tables.combinationSlots.ReleaseAllCombinationSlots(link);
    ClearAllMacros(link);
    TranslateSettings(*copy, tables, link, host);
    if (!link.WriteKeyTable(tables.keyTable)) return 1;
    const double partMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (round >= 2) {  // the first rounds warm the caches
      whole.push_back(wholeMs);
      keyboardPart.push_back(partMs);
    }
  }

  // What one request costs on this machine at this pace: the emulator's sleep and the driver stack.
  std::vector<double> single;
  for (int i = 0; i < 300; ++i) {
    const auto start = Clock::now();
    link.WriteCombination(1 + i % 8, CombinationBlock{});
    single.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double singleMs = Median(single);

  const double floorMs = static_cast<double>(requests) * kRequestMs;
  const double wholeMedian = Median(whole);
  const double partMedian = Median(keyboardPart);
  std::printf("apply without progress, full set-up (92 keys, 8 combinations, 11 macros), %d rounds\n",
              kRounds);
  std::printf("  requests per apply        %zu\n", requests);
  std::printf("  floor (requests x 1 ms)   %.1f ms\n", floorMs);
  std::printf("  whole 0x601 message       median %.1f ms, min %.1f ms   %.3f x floor\n", wholeMedian,
              *std::min_element(whole.begin(), whole.end()), wholeMedian / floorMs);
  std::printf("  keyboard requests only    median %.1f ms, min %.1f ms   %.3f x floor\n", partMedian,
              *std::min_element(keyboardPart.begin(), keyboardPart.end()), partMedian / floorMs);
  const bool met = wholeMedian / floorMs <= kTargetTimesFloor;
  std::printf("  target                    whole message <= %.3f x floor   %s\n", kTargetTimesFloor,
              met ? "met" : "MISSED");
  std::printf("  one request alone         median %.3f ms (emulator pace plus zokeyd); %zu of them %.1f ms\n",
              singleMs, requests, singleMs * static_cast<double>(requests));
  std::printf("  service's own share       %.1f ms per apply beyond its requests\n",
              partMedian - singleMs * static_cast<double>(requests));
  task.DestroyWindow();
  bench::fs::remove_all(root);
  return met ? 0 : 1;
}
