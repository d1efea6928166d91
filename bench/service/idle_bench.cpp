// J6_Setting at rest: the program runs for a while (60 s unless a number of seconds is given) with its
// 500 ms foreground watch, connected to an emulated keyboard through zokeyd and, where Xvfb and evilwm
// are installed, on a desktop of its own so the watch really asks an X server. Its resident memory and
// the processor time it took are read from /proc and printed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench_support.h"

namespace {

using namespace j6;
using Clock = std::chrono::steady_clock;

// utime + stime of the process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

// A line of /proc/<pid>/status in kB.
long long StatusKb(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
  }
  return -1;
}

// Xvfb with evilwm, when both are there; the display name, or empty.
struct Desktop {
  std::unique_ptr<bench::Program> server;
  std::unique_ptr<bench::Program> windowManager;
  std::string display;

  // The program's path in PATH, or empty.
  static std::string Find(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      const bench::fs::path candidate = bench::fs::path(dir) / program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
  }

  void Start() {
    const std::string xvfb = Find("Xvfb");
    const std::string evilwm = Find("evilwm");
    if (xvfb.empty() || evilwm.empty()) return;
    for (int number = 90; number < 140; ++number) {
      if (bench::fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
      const std::string name = ":" + std::to_string(number);
      server = std::make_unique<bench::Program>(xvfb, std::vector<std::string>{name, "-nolisten", "tcp"});
      if (!bench::WaitUntil([&] { return bench::fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); },
                            std::chrono::seconds(10))) {
        server.reset();
        return;
      }
      windowManager = std::make_unique<bench::Program>(
          evilwm, std::vector<std::string>{"-display", name, "-fn", "fixed"});
      display = name;
      return;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const bench::fs::path root = bench::MakePrivateSetup("j6-bench-idle");
  if (root.empty()) return 1;
  bench::fs::copy_file(bench::BinDir() / "J6_Setting", root / "exe" / "J6_Setting");

  Desktop desktop;
  desktop.Start();
  if (desktop.display.empty()) {
    unsetenv("DISPLAY");
    std::printf("(no Xvfb and evilwm here: the watch finds no display)\n");
  } else {
    setenv("DISPLAY", desktop.display.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  bench::Program keyboard(bench::BinDir() / "j6-keyboard", {"--serial", "BENCHIDLE"});
  bench::Program driverHost(bench::BinDir() / "zokeyd", {"--emulated-only"});
  bench::Program service(root / "exe" / "J6_Setting", {});

  std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up is not idling
  const long long ticksBefore = CpuTicks(service.Pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long long ticksAfter = CpuTicks(service.Pid());
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const long long rssKb = StatusKb(service.Pid(), "VmRSS");
  const long long peakKb = StatusKb(service.Pid(), "VmHWM");
  if (ticksBefore < 0 || ticksAfter < 0 || rssKb < 0) {
    std::fprintf(stderr, "bench_service_idle: J6_Setting is not running\n");
    return 1;
  }
  const double cpuSeconds =
      static_cast<double>(ticksAfter - ticksBefore) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("J6_Setting idle for %.0f s, profile watch every 500 ms%s\n", elapsed,
              desktop.display.empty() ? "" : " on an Xvfb desktop");
  std::printf("  resident memory   %.1f MB (peak %.1f MB)   target < 30 MB\n", rssKb / 1024.0,
              peakKb / 1024.0);
  std::printf("  processor time    %.2f s = %.3f %%            target < 0.1 %%\n", cpuSeconds,
              100.0 * cpuSeconds / elapsed);
  bench::fs::remove_all(root);
  return 0;
}
