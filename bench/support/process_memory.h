// The memory of a running process as the kernel accounts it (/proc/<pid>/smaps_rollup): resident, its
// proportional share (shared pages divided among the processes that map them) and what is its alone.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// The mappings with the most private memory, by file ("[heap]", "[anon]" for the others), largest first,
// as "name clean+dirty kB" pairs.
struct PrivatePart {
  std::string name;
  long long cleanKb = 0;
  long long dirtyKb = 0;
};

inline std::vector<PrivatePart> LargestPrivateParts(pid_t pid, size_t count) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, PrivatePart> parts;
  std::string line;
  PrivatePart* current = nullptr;
  while (std::getline(in, line)) {
    const size_t dash = line.find('-');
    const bool header = dash != std::string::npos && dash > 0 && line.find(':') > dash &&
                        std::isxdigit(static_cast<unsigned char>(line[0])) != 0;
    if (header) {
      // address perms offset dev inode [path]
      std::istringstream fields(line);
      std::string skip;
      std::string path;
      for (int i = 0; i < 5; ++i) fields >> skip;
      std::getline(fields >> std::ws, path);
      if (path.empty()) path = "[anon]";
      path = path.substr(path.rfind('/') + 1);
      current = &parts[path];
      current->name = path;
    } else if (current != nullptr && line.rfind("Private_Clean:", 0) == 0) {
      current->cleanKb += std::atoll(line.c_str() + 14);
    } else if (current != nullptr && line.rfind("Private_Dirty:", 0) == 0) {
      current->dirtyKb += std::atoll(line.c_str() + 14);
    }
  }
  std::vector<PrivatePart> sorted;
  for (auto& [name, part] : parts) sorted.push_back(part);
  std::sort(sorted.begin(), sorted.end(), [](const PrivatePart& a, const PrivatePart& b) {
    return a.cleanKb + a.dirtyKb > b.cleanKb + b.dirtyKb;
  });
  if (sorted.size() > count) sorted.resize(count);
  return sorted;
}

}  // namespace j6::bench
