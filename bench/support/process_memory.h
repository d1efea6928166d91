// The memory of a running process as the kernel accounts it (/proc/<pid>/smaps_rollup): resident, its
// proportional share (shared pages divided among the processes that map them) and what is its alone.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace j6::bench {

struct ProcessMemory {
  long long rssKb = -1;
  long long pssKb = -1;
  long long privateKb = -1;       // private clean + private dirty
  long long privateCleanKb = -1;  // of that, pages of files only this process maps (its code)
  bool Valid() const { return rssKb >= 0 && pssKb >= 0 && privateKb >= 0; }
};

inline ProcessMemory MemoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  ProcessMemory memory;
  long long privateClean = -1;
  long long privateDirty = -1;
  std::string line;
  const auto value = [&](const char* name, long long& target) {
    const std::string prefix = std::string(name) + ":";
    if (line.rfind(prefix, 0) == 0) target = std::atoll(line.c_str() + prefix.size());
  };
  while (std::getline(in, line)) {
    value("Rss", memory.rssKb);
    value("Pss", memory.pssKb);
    value("Private_Clean", privateClean);
    value("Private_Dirty", privateDirty);
  }
  if (privateClean >= 0 && privateDirty >= 0) memory.privateKb = privateClean + privateDirty;
  memory.privateCleanKb = privateClean;
  return memory;
}

}  // namespace j6::bench
