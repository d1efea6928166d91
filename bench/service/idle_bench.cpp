// J6_Setting at rest: the program runs for a while (60 s unless a number of seconds is given) with its
// 500 ms foreground watch, connected to an emulated keyboard through zokeyd and, where Xvfb and evilwm
// are installed, on a desktop of its own so the watch really asks an X server. Printed against their
// targets, and the exit status is 1 when one is missed:
// - resident memory (VmRSS, with the peak VmHWM beside it) at the end, target below 25 MB;
// - processor time over the idle window as a share of the wall time, target below 0.1 %. It is read from
//   the CPU clocks of J6_Setting's threads: each thread's run time in ns (/proc/<pid>/task/<tid>/schedstat,
//   the clock CLOCK_THREAD_CPUTIME_ID reads inside the process), listed per thread, and the process CPU
//   clock (clock_getcpuclockid), which also counts threads that ended during the window. The figure judged
//   is the larger of the two.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench_support.h"

namespace {

using namespace j6;
using Clock = std::chrono::steady_clock;

constexpr double kMemoryTargetMb = 25.0;
constexpr double kCpuTargetPercent = 0.1;

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

struct ThreadTime {
  std::string name;
  long long ns = 0;
};

// Every thread of the process with the CPU time it has run so far, by thread id.
std::map<pid_t, ThreadTime> ThreadTimes(pid_t pid) {
  std::map<pid_t, ThreadTime> threads;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(task.c_str());
  if (dir == nullptr) return threads;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t tid = std::atoi(entry->d_name);
    if (tid <= 0) continue;
    const std::string base = task + "/" + entry->d_name;
    const std::string runTime = ReadFirstLine(base + "/schedstat");
    if (runTime.empty()) continue;  // the thread ended in between
    threads[tid] = ThreadTime{ReadFirstLine(base + "/comm"), std::atoll(runTime.c_str())};
  }
  ::closedir(dir);
  return threads;
}

// The process CPU clock of another process in ns, or -1.
long long ProcessCpuNs(pid_t pid) {
  clockid_t clock = 0;
  timespec now{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &now) != 0) return -1;
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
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
  const std::map<pid_t, ThreadTime> threadsBefore = ThreadTimes(service.Pid());
  const long long processBefore = ProcessCpuNs(service.Pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::map<pid_t, ThreadTime> threadsAfter = ThreadTimes(service.Pid());
  const long long processAfter = ProcessCpuNs(service.Pid());
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const long long rssKb = StatusKb(service.Pid(), "VmRSS");
  const long long peakKb = StatusKb(service.Pid(), "VmHWM");
  if (threadsAfter.empty() || processBefore < 0 || processAfter < 0 || rssKb < 0) {
    std::fprintf(stderr, "bench_service_idle: J6_Setting is not running\n");
    return 1;
  }

  std::printf("J6_Setting idle for %.0f s, profile watch every 500 ms%s\n", elapsed,
              desktop.display.empty() ? "" : " on an Xvfb desktop");
  long long threadSumNs = 0;
  for (const auto& [tid, after] : threadsAfter) {
    const auto before = threadsBefore.find(tid);
    const long long ns = after.ns - (before != threadsBefore.end() ? before->second.ns : 0);
    threadSumNs += ns;
    std::printf("    thread %-7d %-16s %8.2f ms\n", tid, after.name.c_str(), ns / 1e6);
  }
  const long long processNs = processAfter - processBefore;
  const double cpuSeconds = static_cast<double>(std::max(threadSumNs, processNs)) / 1e9;
  const double cpuPercent = 100.0 * cpuSeconds / elapsed;
  const double rssMb = static_cast<double>(rssKb) / 1024.0;
  std::printf("  threads' CPU clocks %.2f ms, process CPU clock %.2f ms\n", threadSumNs / 1e6,
              processNs / 1e6);
  const bool memoryMet = rssMb < kMemoryTargetMb;
  const bool cpuMet = cpuPercent < kCpuTargetPercent;
  std::printf("  resident memory   %.1f MB (peak %.1f MB)   target < %.0f MB   %s\n", rssMb,
              static_cast<double>(peakKb) / 1024.0, kMemoryTargetMb, memoryMet ? "met" : "MISSED");
  std::printf("  processor time    %.3f s = %.3f %%          target < %.1f %%   %s\n", cpuSeconds, cpuPercent,
              kCpuTargetPercent, cpuMet ? "met" : "MISSED");
  bench::fs::remove_all(root);
  return memoryMet && cpuMet ? 0 : 1;
}
