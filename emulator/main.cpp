// j6-keyboard: plugs one emulated keyboard in until it is told to end, or shows what its tables say.
#include <getopt.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/keyboard_flash.h"
#include "emulator/keyboard_server.h"
#include "emulator/usb_plug.h"
#include "emulator/virtual_keyboard.h"
#include "platform/log/log.h"
#include "platform/usb/usb_bus.h"

namespace {

constexpr char kUsage[] =
    "usage: j6-keyboard [--serial S] [--state FILE] [--latency-us N]\n"
    "                   [--never-answer] [--stall-request N] [--unplug-after N]\n"
    "       j6-keyboard --show [--state FILE]\n"
    "\n"
    "Plugs in one emulated keyboard (USB 04D9:A059) until SIGTERM or SIGINT, then unplugs it.\n"
    "  --serial S          serial number (default EMU0001)\n"
    "  --state FILE        keep the keyboard's tables in FILE across runs (default: forget them)\n"
    "  --latency-us N      add N microseconds to every request\n"
    "  --never-answer      take requests but never reply\n"
    "  --stall-request N   stall every vendor request number N\n"
    "  --unplug-after N    unplug after N requests\n"
    "  --show              print what every key position sends, from FILE or the factory state\n";

struct Options {
  std::string serial = "EMU0001";
  std::string statePath;
  j6::emulator::ServerOptions server;
  bool show = false;
};

std::optional<int64_t> ParseCount(std::string_view text, int64_t max) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) return std::nullopt;
  return value;
}

// Nothing on a usage error (already reported).
std::optional<Options> ParseOptions(int argc, char** argv) {
  enum { kSerial = 1, kState, kLatency, kNeverAnswer, kStall, kUnplug, kShow, kHelp };
  static const option kLong[] = {
      {"serial", required_argument, nullptr, kSerial},
      {"state", required_argument, nullptr, kState},
      {"latency-us", required_argument, nullptr, kLatency},
      {"never-answer", no_argument, nullptr, kNeverAnswer},
      {"stall-request", required_argument, nullptr, kStall},
      {"unplug-after", required_argument, nullptr, kUnplug},
      {"show", no_argument, nullptr, kShow},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  auto bad = [](const char* what, const char* text) {
    std::fprintf(stderr, "j6-keyboard: invalid %s '%s'\n%s", what, text, kUsage);
    return std::nullopt;
  };
  int c = 0;
  while ((c = getopt_long(argc, argv, "", kLong, nullptr)) != -1) {
    switch (c) {
      case kSerial:
        if (!j6::usb::IsValidSerial(optarg)) return bad("serial (1..64 of A-Z a-z 0-9 . _ -)", optarg);
        options.serial = optarg;
        break;
      case kState:
        if (*optarg == '\0') return bad("state file", optarg);
        options.statePath = optarg;
        break;
      case kLatency: {
        auto value = ParseCount(optarg, 60'000'000);
        if (!value) return bad("latency (0..60000000 microseconds)", optarg);
        options.server.latency = std::chrono::microseconds(*value);
        break;
      }
      case kNeverAnswer:
        options.server.neverAnswer = true;
        break;
      case kStall: {
        auto value = ParseCount(optarg, 255);
        if (!value) return bad("request number (0..255)", optarg);
        options.server.stallRequest = static_cast<int>(*value);
        break;
      }
      case kUnplug: {
        auto value = ParseCount(optarg, INT64_MAX);
        if (!value || *value == 0) return bad("request count (1 or more)", optarg);
        options.server.unplugAfter = *value;
        break;
      }
      case kShow:
        options.show = true;
        break;
      case kHelp:
        std::fputs(kUsage, stdout);
        std::exit(0);
      default:
        std::fputs(kUsage, stderr);
        return std::nullopt;
    }
  }
  if (optind < argc) return bad("argument", argv[optind]);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace j6::emulator;
  const auto options = ParseOptions(argc, argv);
  if (!options) return 2;

  std::optional<KeyboardFlash> flash;
  KeyboardState state = FactoryState();
  if (!options->statePath.empty()) {
    flash.emplace(options->statePath);
    auto loaded = flash->Load();
    if (!loaded.error.empty()) {
      j6::log::Error("%s", loaded.error.c_str());
      return 1;
    }
    if (!loaded.warning.empty()) j6::log::Warning("%s", loaded.warning.c_str());
    state = loaded.state;
    // A new or replaced flash is written at once, so a state file that cannot be written is reported
    // now rather than as refused requests later.
    std::string error;
    if (!options->show && (!loaded.existed || !loaded.warning.empty()) && !flash->Save(state, &error)) {
      j6::log::Error("%s", error.c_str());
      return 1;
    }
  }

  if (options->show) {
    std::fputs(DescribeKeyboard(ContentsOf(state)).c_str(), stdout);
    return 0;
  }
  if (!flash) j6::log::Info("no --state file: the tables are forgotten when it ends");

  // The signals that end the keyboard arrive through a descriptor, so the server's wait sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A modelled latency should end when it is due, not up to the default 50 us timer slack later.
  if (options->server.latency.count() > 0) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  j6::UniqueFd stop(signalfd(-1, &signals, SFD_CLOEXEC));
  if (!stop.Valid()) {
    j6::log::Error("signalfd: %s", std::strerror(errno));
    return 1;
  }

  VirtualKeyboard keyboard(state, [&](const KeyboardState& next) {
    if (!flash) return true;
    std::string error;
    if (flash->Save(next, &error)) return true;
    j6::log::Error("%s; the request is refused", error.c_str());
    return false;
  });

  std::string error;
  auto plug = UsbPlug::PlugIn(options->serial, &error);
  if (!plug) {
    j6::log::Error("%s", error.c_str());
    return 1;
  }
  j6::log::Info("plugged in as %s", j6::usb::UsbInterfaceName(options->serial).c_str());

  KeyboardServer server(keyboard, plug->ListenFd(), options->server);
  const auto end = server.Run(stop.Get());
  plug->Unplug();
  j6::log::Info("unplugged after %lld requests", static_cast<long long>(server.RequestsHandled()));
  return end == KeyboardServer::End::Failed ? 1 : 0;
}
