// J6_Setting at rest, on the platforms it runs on: on an X desktop of its own (Xvfb with evilwm, where
// they are installed) through xcb, as on a user's desktop, and offscreen, as without one. On each it runs
// for a while (30 s unless a number of seconds is given) with its 500 ms foreground watch, connected to an
// emulated keyboard through zokeyd, beside the floor: the least Qt Widgets program (j6-bench-hello
// --rest, built with the same flags), started in the same environment at the same time. Printed against
// their targets, and the exit status is 1 when one is missed:
// - memory from /proc/<pid>/smaps_rollup: resident (reported), proportional (PSS: shared pages divided
//   among the processes that map them) and private, each of the last two at most 1.2 x the floor's;
// - processor time over the idle window as a share of the wall time, below 0.05 %. It is read from the
//   CPU clocks of J6_Setting's threads (/proc/<pid>/task/<tid>/schedstat, listed per thread) and the
//   process CPU clock (clock_getcpuclockid), which also counts threads that ended during the window; the
//   figure judged is the larger of the two.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/support/process_memory.h"
#include "bench/support/x_server.h"
#include "bench_support.h"

namespace {

using namespace j6;
using Clock = std::chrono::steady_clock;

constexpr double kMemoryTargetTimesFloor = 1.2;
constexpr double kCpuTargetPercent = 0.05;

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

double Mb(long long kb) {
  return static_cast<double>(kb) / 1024.0;
}

// One platform: the service and the floor side by side for the given time; whether every target was met.
bool MeasureOn(const char* platform, const bench::fs::path& exe, int seconds) {
  setenv("QT_QPA_PLATFORM", platform, 1);
  bench::Program service(exe, {});
  bench::Program floor(bench::BinDir() / "j6-bench-hello", {"--rest"});

  std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up is not idling
  const std::map<pid_t, ThreadTime> threadsBefore = ThreadTimes(service.Pid());
  const long long processBefore = ProcessCpuNs(service.Pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::map<pid_t, ThreadTime> threadsAfter = ThreadTimes(service.Pid());
  const long long processAfter = ProcessCpuNs(service.Pid());
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const bench::ProcessMemory memory = bench::MemoryOf(service.Pid());
  const bench::ProcessMemory floorMemory = bench::MemoryOf(floor.Pid());
  if (threadsAfter.empty() || processBefore < 0 || processAfter < 0 || !memory.Valid()) {
    std::fprintf(stderr, "bench_service_idle: J6_Setting is not running on %s\n", platform);
    return false;
  }
  if (!floorMemory.Valid()) {
    std::fprintf(stderr, "bench_service_idle: j6-bench-hello is not running on %s\n", platform);
    return false;
  }

  std::printf("J6_Setting on %s, idle for %.0f s, profile watch every 500 ms\n", platform, elapsed);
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
  std::printf("  threads' CPU clocks %.2f ms, process CPU clock %.2f ms\n", threadSumNs / 1e6,
              processNs / 1e6);
  std::printf("  %-18s %10s %10s %8s\n", "MB", "J6_Setting", "floor", "ratio");
  bool met = true;
  const auto row = [&](const char* what, long long kb, long long floorKb, bool judged) {
    const double ratio = static_cast<double>(kb) / static_cast<double>(floorKb);
    const bool rowMet = !judged || ratio <= kMemoryTargetTimesFloor;
    met = met && rowMet;
    std::printf("  %-18s %10.1f %10.1f %7.2fx", what, Mb(kb), Mb(floorKb), ratio);
    if (judged) {
      std::printf("   target <= %.1f x floor   %s\n", kMemoryTargetTimesFloor, rowMet ? "met" : "MISSED");
    } else {
      std::printf("   (reported)\n");
    }
  };
  row("resident (RSS)", memory.rssKb, floorMemory.rssKb, false);
  row("proportional (PSS)", memory.pssKb, floorMemory.pssKb, true);
  row("private", memory.privateKb, floorMemory.privateKb, true);
  std::printf("    of which clean   %10.1f %10.1f            (code of files only this process maps)\n",
              Mb(memory.privateCleanKb), Mb(floorMemory.privateCleanKb));
  std::printf("  J6_Setting's largest private parts (clean + dirty kB):");
  for (const bench::PrivatePart& part : bench::LargestPrivateParts(service.Pid(), 6))
    std::printf(" %s %lld+%lld", part.name.c_str(), part.cleanKb, part.dirtyKb);
  std::printf("\n");
  const bool cpuMet = cpuPercent < kCpuTargetPercent;
  std::printf("  processor time     %.3f s = %.3f %%   target < %.2f %%   %s\n", cpuSeconds, cpuPercent,
              kCpuTargetPercent, cpuMet ? "met" : "MISSED");
  return met && cpuMet;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
  const bench::fs::path root = bench::MakePrivateSetup("j6-bench-idle");
  if (root.empty()) return 1;
  const bench::fs::path exe = root / "exe" / "J6_Setting";
  if (!bench::PlaceProgram(bench::BinDir() / "J6_Setting", exe)) return 1;

  bench::Program keyboard(bench::BinDir() / "j6-keyboard", {"--serial", "BENCHIDLE"});
  bench::Program driverHost(bench::BinDir() / "zokeyd", {"--emulated-only"});

  bool met = true;
  {
    const bench::XDesktop desktop;
    if (desktop.Display().empty()) {
      std::printf("(no Xvfb and evilwm here: the xcb figures are missing)\n");
      met = false;
    } else {
      setenv("DISPLAY", desktop.Display().c_str(), 1);
      met = MeasureOn("xcb", exe, seconds) && met;
    }
  }
  unsetenv("DISPLAY");
  met = MeasureOn("offscreen", exe, seconds) && met;
  bench::fs::remove_all(root);
  return met ? 0 : 1;
}
