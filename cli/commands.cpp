#include "cli/commands.h"

#include <algorithm>
#include <string>

#include "cli/actions.h"

#ifndef J6_VERSION
#error "J6_VERSION comes from the project's version in the top CMakeLists.txt"
#endif

namespace j6::cli {

namespace {

using enum WordKind;

}  // namespace

const std::vector<CommandSpec>& CommandTable() {
  static const std::vector<CommandSpec> commands = {
      {"status",
       "[--json]",
       "what is running, the current profile and the report rate",
       "Shows whether the keyboard is attached, whether zokeyd and J6_Setting run, the current profile and\n"
       "the report rate. Exits with 4 when the keyboard, zokeyd or J6_Setting is missing. With --json the\n"
       "same as one JSON object.\n",
       {"--json"},
       {},
       0},
      {"apply",
       "[--verify]",
       "send the stored settings to the keyboard",
       "Asks J6_Setting to send the stored settings to the keyboard. With --verify the key table and the\n"
       "combination and macro blocks are read back afterwards and every difference is listed (exit 5).\n",
       {"--verify"},
       {},
       0},
      {"rate",
       "125|500|1000",
       "set the keyboard's report rate",
       "Stores the report rate, 125, 500 or 1000 Hz as the rate dialog offers them, and sends it to the\n"
       "keyboard. The stored codes 8, 2 and 1 (milliseconds between reports) are taken as well.\n",
       {},
       {kRate},
       1},
      {"restore",
       "",
       "back to the factory state",
       "Puts the keyboard back to its factory state and every key of the current profile back to its own\n"
       "function. Macros, combinations and the report rate are kept.\n",
       {},
       {},
       0},
      {"profile list",
       "[--json]",
       "the seven profiles",
       "Lists the seven profiles; * marks the current one. With --json a JSON list of the profiles.\n",
       {"--json"},
       {},
       0},
      {"profile show",
       "N",
       "one profile in detail",
       "Shows profile N (1..7): its file, note, bound program and every key that does not do its own "
       "thing.\n",
       {},
       {kProfile},
       1},
      {"profile switch",
       "N",
       "make profile N the current one and apply it",
       "Makes profile N (1..7) the current profile, as the automatic switch does: J6_Setting loads it, "
       "tells\nJ6_Config and applies it.\n",
       {},
       {kProfile},
       1},
      {"profile rename",
       "N NAME",
       "give profile N another name",
       "Gives profile N (1..7) another name, as the profile page does: at most 15 characters, not empty,\n"
       "no '/' or control character, and no name another profile's file has. The profile is written to a\n"
       "file of that name beside the old one (which stays), and the profile index names the new file.\n",
       {},
       {kProfile, kText},
       2},
      {"profile note",
       "N TEXT",
       "set profile N's note",
       "Sets the note of profile N (1..7), at most 15 characters as on the profile page; \"\" clears it.\n",
       {},
       {kProfile, kText},
       2},
      {"profile bind",
       "N PROGRAM",
       "switch to profile N while PROGRAM is in front",
       "Binds profile N (1..7) to a program: while its window is in front, J6_Setting switches to the\n"
       "profile, when automatic switching is on for it (profile auto N on). PROGRAM is the program's file,\n"
       "a path or a name found on PATH; links are followed to the real file, as the profile page does.\n",
       {},
       {kProfile, kProgram},
       2},
      {"profile unbind",
       "N",
       "profile N bound to no program",
       "Removes the program binding of profile N (1..7).\n",
       {},
       {kProfile},
       1},
      {"profile auto",
       "N on|off",
       "automatic switching to profile N on or off",
       "Switches automatic switching to profile N (1..7) on or off: with on, J6_Setting switches to it\n"
       "while its bound program is in front.\n",
       {},
       {kProfile, kOnOff},
       2},
      {"profile export",
       "N FILE",
       "copy profile N to a file",
       "Writes profile N (1..7) to FILE (replaced when it exists).\n",
       {},
       {kProfile, kFile},
       2},
      {"profile import",
       "N FILE [--no-apply]",
       "copy a profile file into profile N",
       "Copies a profile file into profile N (1..7), keeping the profile's own file name. A file that is "
       "not a\nwhole profile is refused (exit 3). Importing into the current profile applies it (unless\n"
       "--no-apply).\n",
       {"--no-apply"},
       {kProfile, kFile},
       2},
      {"keys",
       "[--positions] [--json]",
       "what every key does now, read from the keyboard",
       "Reads the keyboard's tables and shows what every key does: the action in the words set takes, then\n"
       "what the keyboard sends for it (- where no action gives what the keyboard holds). With --positions\n"
       "every matrix position is listed instead, as j6-keyboard --show lists them; with --json the keys as\n"
       "a JSON list (an action of null for -).\n",
       {"--positions", "--json"},
       {},
       0},
      {"set",
       "KEY ACTION [--no-apply]",
       "give a key another function",
       "Gives KEY (a name such as CapsLock, A, Num7, LCtrl; see `j6ctl help keys-names`) another function "
       "in\nthe current profile, stores it and applies it (unless --no-apply). ACTION is one of:\n",
       {"--no-apply"},
       {kKey, kAction},
       2},
      {"dump",
       "[FILE]",
       "all settings as JSON",
       "Writes the report rate, the current profile number, every key's function, the macros and the\n"
       "combinations as a readable JSON file (to standard output without FILE or with -).\n",
       {},
       {kFile},
       0},
      {"load",
       "FILE [--no-apply]",
       "settings from a JSON file made by dump",
       "Reads a file written by dump (- for standard input), stores it as the settings of the profile it\n"
       "names and applies it (unless --no-apply). A file that cannot be read or is damaged changes nothing\n"
       "(exit 3).\n",
       {"--no-apply"},
       {kFile},
       1},
      {"verify-writes",
       "[on|off]",
       "the service's own check of every apply",
       "With on, J6_Setting reads the keyboard's tables back after every apply and shows any difference\n"
       "(registry value VerifyWrites of Software\\Zomak\\J6). Off by default. Without an argument, shows "
       "it.\n",
       {},
       {kOnOff},
       0},
      {"help",
       "[COMMAND|keys-names]",
       "this text, a command's, or the key names",
       "Without COMMAND the list of commands; with one, its help; `help keys-names` lists every key name.\n",
       {},
       {kCommand, kProfileCommand},
       0},
  };
  return commands;
}

const CommandSpec* FindCommandSpec(std::string_view name) {
  const auto& commands = CommandTable();
  const auto it = std::find_if(commands.begin(), commands.end(),
                               [&](const CommandSpec& command) { return command.name == name; });
  return it == commands.end() ? nullptr : &*it;
}

std::string_view Version() {
  return J6_VERSION;
}

void PrintUsage(std::ostream& to) {
  to << "usage: j6ctl COMMAND [ARGUMENTS]\n       j6ctl --version\n\nCommands:\n";
  for (const CommandSpec& command : CommandTable()) {
    std::string head =
        std::string(command.name) + (command.synopsis.empty() ? "" : " ") + std::string(command.synopsis);
    head.resize(std::max<size_t>(head.size() + 2, 34), ' ');
    to << "  " << head << command.summary << '\n';
  }
  to << "\n`j6ctl COMMAND --help` tells more. Exit codes: 0 done, 1 failed, 2 bad command line, 3 bad file,\n"
        "4 service, driver host or keyboard missing, 5 the keyboard does not hold what was written,\n"
        "6 the settings are busy (another program is writing them; nothing was changed).\n";
}

void PrintCommandHelp(const CommandSpec& command, std::ostream& to) {
  to << "usage: j6ctl " << command.name << (command.synopsis.empty() ? "" : " ") << command.synopsis << "\n\n"
     << command.details;
  if (command.name == "set") to << ActionNamesHelp();
}

std::string InColumns(const std::vector<std::string>& words, size_t width) {
  constexpr size_t kIndent = 2;
  constexpr size_t kGap = 2;
  size_t widest = 0;
  for (const std::string& word : words) widest = std::max(widest, word.size());
  const size_t column = widest + kGap;
  const size_t perLine =
      width > kIndent + widest ? std::max<size_t>(1, (width - kIndent + kGap) / column) : 1;
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    const bool first = i % perLine == 0;
    const bool last = i % perLine == perLine - 1 || i + 1 == words.size();
    if (first) text.append(kIndent, ' ');
    text += words[i];
    if (last) {
      text += '\n';
    } else {
      text.append(column - words[i].size(), ' ');
    }
  }
  return text;
}

}  // namespace j6::cli
