// Runs a benchmark a second time with every process on one processor. A request that goes from one
// process to another wakes the peer; on another processor that wake-up costs far more than the work, and
// how much depends on the machine's load. Pinned, the figure is the programs' own cost; the benchmarks
// print both.
#pragma once

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace j6::bench {

inline constexpr const char* kPinnedOption = "--one-cpu";

// Puts this process, and so every thread and program it starts from now on, on the processor it runs
// on now; returns that processor, or -1.
inline int PinToOneCpu() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// Whether this run is the pinned one (the option is taken out of the arguments; the process is pinned).
inline bool TakePinnedOption(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kPinnedOption) != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    argv[--argc] = nullptr;
    const int cpu = PinToOneCpu();
    if (cpu < 0) {
      std::perror("sched_setaffinity");
      return false;
    }
    std::printf("  (every process on processor %d)\n", cpu);
    return true;
  }
  return false;
}

// Runs this program again with kPinnedOption and the same arguments; its exit status, or 1.
inline int RunPinnedCopy(int argc, char** argv) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args{argv[0], const_cast<char*>(kPinnedOption)};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}

}  // namespace j6::bench
