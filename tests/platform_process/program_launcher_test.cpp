#include "platform/process/program_launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process/executable_dir.h"
#include "tests/support/await.h"
#include "tests/support/scratch_dir.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The NUL-ended texts of a file, once the program started writes it (waiting up to 30 s).
std::optional<std::vector<std::string>> ReadWords(const std::string& path) {
  test::PollUntil([&] { return fs::exists(path); }, 30s);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(bytes.substr(start, end - start));
  }
  return words;
}

const std::vector<std::string> kAwkwardArguments = {
    "two words",   "quote\"d", "'single'",  "$(touch /tmp/j6-injected)",
    "back\\slash", "",         "new\nline", "caf\xC3\xA9",
    "*",           "; exit 3", "-flag"};

TEST(ProgramLauncher, ExecutableDirIsTheFolderOfThisTest) {
  const std::string dir = ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(fs::canonical(dir + "platform_process_test"), fs::canonical("/proc/self/exe"));
  if (const char* bin = std::getenv("J6_BIN_DIR")) {
    EXPECT_EQ(fs::canonical(dir), fs::canonical(bin));
  }
}

TEST(ProgramLauncher, ArgumentsReachTheChildIntact) {
  const std::string out = testing::ScratchDir("launch") + "/args";
  std::vector<std::string> arguments = {out};
  arguments.insert(arguments.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
  const pid_t child = SpawnProcess(ExecutableDir() + "process_args_echo", arguments);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWords(out), kAwkwardArguments);
  EXPECT_FALSE(fs::exists("/tmp/j6-injected"));
}

TEST(ProgramLauncher, StartsOnlyProgramsOfItsOwnFolder) {
  ProgramLauncher launcher;
  const std::string out = testing::ScratchDir("launch") + "/started";
  ASSERT_TRUE(launcher.StartProgram("process_args_echo", {out, "a b", "c"}));
  EXPECT_EQ(ReadWords(out), (std::vector<std::string>{"a b", "c"}));

  for (const char* name : {"", ".", "..", "../bin/process_args_echo", "/bin/true", "no_such_program"}) {
    EXPECT_FALSE(launcher.StartProgram(name, {})) << name;
  }
}

TEST(ProgramLauncher, ChildStartsWithDefaultSignalHandling) {
  // A caller that ignores SIGPIPE (as network code does) must not pass that on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  const pid_t child = SpawnProcess("/bin/sh", {"-c", "kill -PIPE $$; exit 0"});
  ::sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

// Puts a stand-in xdg-open first in PATH that records its arguments and ends with the given status.
class FakeOpener {
 public:
  explicit FakeOpener(int exitStatus = 0)
      : m_dir(testing::ScratchDir("launch")),
        m_oldPath(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    const std::string script = m_dir + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << Log() << ".part\"\nmv \"" << Log()
                          << ".part\" \"" << Log() << "\"\nexit " << exitStatus << "\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", m_oldPath.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  std::string Log() const { return m_dir + "/opened"; }

 private:
  std::string m_dir;
  std::string m_oldPath;
};

TEST(ProgramLauncher, DocumentsAndLinksGoToTheDesktopOpener) {
  FakeOpener opener;
  ProgramLauncher launcher;
  const std::string help = "/opt/j6 files/help/index.html";
  ASSERT_TRUE(launcher.OpenDocument(help, {}));
  EXPECT_EQ(ReadWords(opener.Log()), std::vector<std::string>{help});

  // Something the opener would take for an option is not passed.
  EXPECT_FALSE(launcher.OpenDocument("--help", {}));
  EXPECT_FALSE(launcher.OpenDocument("", {}));
}

// Starting the opener succeeds even when opening fails: only its exit status tells, and it is reported
// from the launcher's own thread once the opener has ended.
TEST(ProgramLauncher, TheOpenersExitStatusIsReportedFromAnotherThread) {
  for (const int status : {0, 4}) {
    FakeOpener opener(status);
    std::promise<std::pair<int, std::thread::id>> ended;
    ASSERT_TRUE(ProgramLauncher().OpenDocument("https://example.invalid/forum", [&](int exitStatus) {
      ended.set_value({exitStatus, std::this_thread::get_id()});
    }));
    auto outcome = ended.get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [reported, thread] = outcome.get();
    EXPECT_EQ(reported, status);
    EXPECT_NE(thread, std::this_thread::get_id());
  }
}

TEST(ProgramLauncher, MissingOpenerIsReported) {
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", testing::ScratchDir("launch").c_str(), 1);
  bool called = false;
  EXPECT_FALSE(ProgramLauncher().OpenDocument("https://example.invalid/forum", [&](int) { called = true; }));
  EXPECT_FALSE(called);
  ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace j6
