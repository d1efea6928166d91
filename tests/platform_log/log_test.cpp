#include "platform/log/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace j6::log {
namespace {

struct Logged {
  Level level;
  std::string message;
  bool operator==(const Logged&) const = default;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHandler([this](Level level, std::string_view message) {
      logged.push_back({level, std::string(message)});
    });
  }
  void TearDown() override {
    SetHandler(nullptr);
    SetThreshold(Level::kInfo);
    SetProgramName(program_invocation_short_name);
  }

  std::vector<Logged> logged;
};

TEST_F(LogTest, FormatsTheMessageAndKeepsErrno) {
  const std::string longText(5000, 'x');
  errno = EACCES;
  Error("cannot open %s: %d", "/dev/zokey", 13);
  EXPECT_EQ(errno, EACCES);
  Warning("%s", longText.c_str());
  EXPECT_EQ(logged, (std::vector<Logged>{{Level::kError, "cannot open /dev/zokey: 13"},
                                         {Level::kWarning, longText}}));
}

TEST_F(LogTest, DropsMessagesBelowTheThreshold) {
  Debug("not shown");
  Info("shown");
  SetThreshold(Level::kError);
  Warning("not shown either");
  Error("still shown");
  SetThreshold(Level::kDebug);
  Debug("now shown");
  EXPECT_EQ(logged,
            (std::vector<Logged>{
                {Level::kInfo, "shown"}, {Level::kError, "still shown"}, {Level::kDebug, "now shown"}}));
}

TEST(LogFormatTest, LinesCarryTheProgramAndOnTheJournalThePriority) {
  struct Case {
    Level level;
    bool journal;
    std::string expected;
  } cases[] = {
      {Level::kError, false, "J6_Setting: link lost\n"},
      {Level::kError, true, "<3>J6_Setting: link lost\n"},
      {Level::kWarning, true, "<4>J6_Setting: link lost\n"},
      {Level::kInfo, true, "<6>J6_Setting: link lost\n"},
      {Level::kDebug, true, "<7>J6_Setting: link lost\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLine(c.level, "J6_Setting", "link lost", c.journal), c.expected);
  }
  // A message that ends in newlines still makes one line.
  EXPECT_EQ(FormatLine(Level::kInfo, "zokeyd", "text\n\n", false), "zokeyd: text\n");
}

// Standard error redirected to a file for the length of a test, the stream systemd would have connected.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(std::string path) : m_path(std::move(path)) {
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    EXPECT_NE(std::freopen(m_path.c_str(), "w", stderr), nullptr);
  }
  ~StandardErrorToFile() {
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    ::unsetenv("JOURNAL_STREAM");
  }
  // What JOURNAL_STREAM holds when standard error is the journal's stream.
  std::string StreamName() const {
    struct stat st {};
    EXPECT_EQ(::fstat(STDERR_FILENO, &st), 0);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  std::string Text() const {
    std::fflush(stderr);
    std::ifstream in(m_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string m_path;
  int m_saved = -1;
};

TEST(LogDefaultTest, WritesToStandardErrorWithPrioritiesOnlyForTheJournal) {
  const std::string path = testing::TempDir() + "log_default_stderr.txt";
  SetProgramName("J6_Setting");
  {
    StandardErrorToFile redirected(path);
    Error("plain");
    ::setenv("JOURNAL_STREAM", redirected.StreamName().c_str(), 1);
    Warning("to the journal");
    ::setenv("JOURNAL_STREAM", "1:2", 1);  // a stream the program no longer writes to
    Error("plain again");
    EXPECT_EQ(redirected.Text(),
              "J6_Setting: plain\n<4>J6_Setting: to the journal\nJ6_Setting: plain again\n");
  }
  SetProgramName(program_invocation_short_name);
}

}  // namespace
}  // namespace j6::log
