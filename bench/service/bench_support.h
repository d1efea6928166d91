// What both service benchmarks need: a private runtime, hive and executable folder, and the programs of
// the system started from this program's folder and ended with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace j6::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path BinDir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// A fresh folder standing in for the executable's folder, with the data files beside it; the runtime
// folder, the hive and the profiles go there too, so a running system is neither disturbed nor measured.
inline fs::path MakePrivateSetup(const char* name) {
  const fs::path root = testing::ScratchDir(name);
  if (root.empty()) return {};
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(root / "config");
  fs::create_directories(root / "data");
  fs::create_directories(root / "exe");
  for (const char* file : {"language.xml", "ButtonPos.xml"})
    fs::copy_file(BinDir() / file, root / "exe" / file);
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  return root;
}

// The program placed in the private executable folder. A hard link where the file system allows, so it
// runs from the very pages of the built program; else a copy written out to the disk first, so that its
// pages are not counted as the process's own dirty memory while they wait to be written.
inline bool PlaceProgram(const fs::path& program, const fs::path& target) {
  std::error_code ec;
  fs::create_hard_link(program, target, ec);
  if (!ec) return true;
  if (!fs::copy_file(program, target, ec)) return false;
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

class Program {
 public:
  Program(const fs::path& path, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), path.string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Program() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
};

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  for (const auto deadline = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace j6::bench
