// The commands of j6ctl as data: their names, arguments, options and help texts. The help j6ctl prints,
// the shell completions built with it and the checks of the man page all read this one table, so none of
// them can name a command or an option the program does not have.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace j6::cli {

// What a command's word stands for, so a shell can offer the right choices.
enum class WordKind {
  kProfile,         // a profile number 1..7
  kFile,            // a file name
  kProgram,         // a program's file
  kKey,             // a key name
  kAction,          // an action (default, key:NAME, ...)
  kRate,            // a report rate
  kOnOff,           // on or off
  kText,            // free text
  kCommand,         // a command's first word (help)
  kProfileCommand,  // the second word of a profile command (help profile ...)
};

struct CommandSpec {
  std::string_view name;      // "apply", "profile switch"
  std::string_view synopsis;  // the arguments, as the usage line shows them
  std::string_view summary;   // one line for the list of commands
  std::string_view details;   // more for the command's own help
  std::vector<std::string_view> options;
  std::vector<WordKind> words;  // the words it takes, in order; the last ones may be left out
  size_t minWords;              // how many words it needs at least; at most words.size()
};

// Every command in the order the help lists them.
const std::vector<CommandSpec>& CommandTable();
const CommandSpec* FindCommandSpec(std::string_view name);

// The options every command takes, and those of the program itself.
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

// The first word of a command with a second one ("profile"), for "profile list", "profile show", ...
inline constexpr std::string_view kProfileGroup = "profile";

// The program's version, as the build gives it.
std::string_view Version();

// The list of commands, and one command's help.
void PrintUsage(std::ostream& to);
void PrintCommandHelp(const CommandSpec& command, std::ostream& to);

// Words in columns of equal width, row by row, each line indented by two spaces and no longer than
// `width` (one word a line when even one does not fit).
std::string InColumns(const std::vector<std::string>& words, size_t width);

}  // namespace j6::cli
