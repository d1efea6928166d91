// The shell completions the build makes from j6ctl's command table, and its man page: each script loads
// in its shell and offers every command and option of the table; the man page names them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "cli/commands.h"
#include "ctl_test_support.h"

namespace j6 {
namespace {

using cli::CommandSpec;
using cli::CommandTable;
using testing::Contains;
namespace fs = std::filesystem;

struct Script {
  const char* shell;
  const char* file;
};
constexpr Script kScripts[] = {{"bash", "j6ctl"}, {"zsh", "_j6ctl"}, {"fish", "j6ctl.fish"}};

fs::path ScriptPath(const Script& script) {
  return fs::path(J6_COMPLETION_DIR) / script.file;
}

std::optional<fs::path> Shell(const char* name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path path = fs::path(folder) / name;
    if (fs::exists(path)) return path;
  }
  return std::nullopt;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.insert(line.substr(0, line.find('\t')));
  }
  return lines;
}

std::vector<std::string> Words(std::string_view name) {
  std::vector<std::string> words;
  for (size_t at = 0, space = 0; at <= name.size(); at = space + 1) {
    space = std::min(name.find(' ', at), name.size());
    words.emplace_back(name.substr(at, space - at));
  }
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += word + " ";
  return text;
}

// What each shell offers for a command line ending where the cursor is. zsh's own completion needs its
// line editor; its compadd is replaced by one that prints what it is given, of which zsh would show those
// that start with the word typed.
std::set<std::string> Offered(const std::string& shell, const std::string& line) {
  const fs::path script = ScriptPath(shell == "bash"  ? kScripts[0]
                                     : shell == "zsh" ? kScripts[1]
                                                      : kScripts[2]);
  testing::CtlResult result;
  if (shell == "bash") {
    result = testing::RunToEnd(*Shell("bash"),
                               {"-c",
                                "source \"$0\"; COMP_LINE=\"$1\"; COMP_POINT=${#COMP_LINE}; _j6ctl; "
                                "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                script.string(), line});
  } else if (shell == "zsh") {
    std::vector<std::string> arguments = {"-f", "-c",
                                          "compadd() { local -a a=(\"$@\"); print -l -- "
                                          "\"${(@)a[${a[(i)--]}+1,-1]}\" }; _files() { print FILES }; "
                                          "_command_names() { print COMMANDS }; source \"$1\" >/dev/null; "
                                          "shift; words=(\"$@\"); CURRENT=$#; _j6ctl",
                                          "zsh", script.string()};
    const std::vector<std::string> words = Words(line);
    arguments.insert(arguments.end(), words.begin(), words.end());
    result = testing::RunToEnd(*Shell("zsh"), arguments);
    std::set<std::string> offered;
    for (const std::string& word : Lines(result.out)) {
      if (word.starts_with(words.back())) offered.insert(word);
    }
    EXPECT_EQ(result.code, 0) << shell << " " << line << ": " << result.out;
    return offered;
  } else {
    result = testing::RunToEnd(*Shell("fish"), {"--no-config", "-c", "source $argv[1]; complete -C $argv[2]",
                                                script.string(), line});
  }
  EXPECT_EQ(result.code, 0) << shell << " " << line << ": " << result.out;
  return Lines(result.out);
}

TEST(CtlCompletion, EachScriptLoadsInItsShellAndNamesEveryCommandAndOption) {
  for (const Script& script : kScripts) {
    const std::string text = testing::ReadText(ScriptPath(script));
    ASSERT_FALSE(text.empty()) << ScriptPath(script);
    for (const CommandSpec& command : CommandTable()) {
      EXPECT_TRUE(Contains(text, "'" + std::string(command.name) + "'"))
          << script.shell << ": " << command.name;
      for (const std::string_view option : command.options)
        EXPECT_TRUE(Contains(text, std::string(option))) << script.shell << ": " << option;
    }
    const auto shell = Shell(script.shell);
    if (!shell) {
      ADD_FAILURE() << script.shell << " is not installed (./j6 installs it)";
      continue;
    }
    const testing::CtlResult check = testing::RunToEnd(*shell, {"-n", ScriptPath(script).string()});
    EXPECT_EQ(check.code, 0) << script.shell << ": " << check.out;
  }
}

// The choices come from the table: every command's options after "--", its first words, the words of
// the kinds of argument.
TEST(CtlCompletion, EachShellOffersWhatTheTableSays) {
  std::set<std::string> first = {"--help", "--version"};
  std::set<std::string> profileCommands;
  for (const CommandSpec& command : CommandTable()) {
    const std::vector<std::string> words = Words(command.name);
    first.insert(words[0]);
    if (words.size() == 2) profileCommands.insert(words[1]);
  }
  ASSERT_TRUE(profileCommands.contains("rename"));
  for (const std::string shell : {"bash", "zsh", "fish"}) {
    if (!Shell(shell.c_str())) {
      ADD_FAILURE() << shell << " is not installed (./j6 installs it)";
      continue;
    }
    EXPECT_EQ(Offered(shell, "j6ctl "), first) << shell;
    EXPECT_EQ(Offered(shell, "j6ctl profile "), profileCommands) << shell;
    for (const CommandSpec& command : CommandTable()) {
      std::set<std::string> options(command.options.begin(), command.options.end());
      options.insert("--help");
      EXPECT_EQ(Offered(shell, "j6ctl " + Joined(Words(command.name)) + "--"), options)
          << shell << ": " << command.name;
    }
    const std::set<std::string> profiles = {"1", "2", "3", "4", "5", "6", "7"};
    const std::set<std::string> onOff = {"on", "off"};
    const std::set<std::string> rates = {"125", "500", "1000"};
    const std::set<std::string> capsLock = {"CapsLock"};
    EXPECT_EQ(Offered(shell, "j6ctl profile rename "), profiles) << shell;
    EXPECT_EQ(Offered(shell, "j6ctl profile auto 3 "), onOff) << shell;
    EXPECT_EQ(Offered(shell, "j6ctl rate "), rates) << shell;
    EXPECT_EQ(Offered(shell, "j6ctl set Caps"), capsLock) << shell;
    EXPECT_EQ(Offered(shell, "j6ctl verify-writes "), onOff) << shell;
    EXPECT_TRUE(Offered(shell, "j6ctl help ").contains("keys-names")) << shell;
    // bash completes the part after the last ':' (it splits words there); fish the whole word.
    const std::set<std::string> play = shell == std::string("bash")
                                           ? std::set<std::string>{"player", "play-pause"}
                                           : std::set<std::string>{"media:player", "media:play-pause"};
    EXPECT_EQ(Offered(shell, "j6ctl set CapsLock media:pl"), play) << shell;
    const std::set<std::string> lctrl =
        shell == "bash" ? std::set<std::string>{"LCtrl"} : std::set<std::string>{"key:LCtrl"};
    EXPECT_EQ(Offered(shell, "j6ctl set CapsLock key:LC"), lctrl) << shell;
    EXPECT_TRUE(Offered(shell, "j6ctl set CapsLock --no-apply ").contains("default")) << shell;
  }
}

TEST(CtlManPage, NamesEveryCommandAndOption) {
  std::string page = testing::ReadText(fs::path(std::getenv("J6_SOURCE_DIR")) / "cli/j6ctl.1");
  ASSERT_FALSE(page.empty());
  // The page's own escapes of '-' and of fonts stand between the words.
  for (const std::string_view escape : {"\\-", "\\fI", "\\fB", "\\fR", "\\fP"}) {
    for (size_t at = page.find(escape); at != std::string::npos; at = page.find(escape, at)) {
      page.replace(at, escape.size(), escape == "\\-" ? "-" : "");
    }
  }
  page.erase(std::remove(page.begin(), page.end(), '"'), page.end());
  for (const CommandSpec& command : CommandTable()) {
    EXPECT_TRUE(Contains(page, std::string(command.name) + " ") ||
                Contains(page, std::string(command.name) + "\n"))
        << command.name;
    for (const std::string_view option : command.options)
      EXPECT_TRUE(Contains(page, std::string(option))) << option;
  }
  EXPECT_TRUE(Contains(page, "--version"));
}

}  // namespace
}  // namespace j6
