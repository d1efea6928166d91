#include "cli/completion.h"

#include <set>

#include "cli/actions.h"
#include "cli/commands.h"

namespace j6::cli {

namespace {

std::string_view KindName(WordKind kind) {
  switch (kind) {
    case WordKind::kProfile:
      return "profile";
    case WordKind::kFile:
      return "file";
    case WordKind::kProgram:
      return "program";
    case WordKind::kKey:
      return "key";
    case WordKind::kAction:
      return "action";
    case WordKind::kRate:
      return "rate";
    case WordKind::kOnOff:
      return "onoff";
    case WordKind::kText:
      return "text";
    case WordKind::kCommand:
      return "command";
    case WordKind::kProfileCommand:
      return "profile-command";
  }
  return "text";
}

// A text in fish's single quotes.
std::string FishQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The first words: each command's, "profile" once, and the program's own options.
std::vector<std::string> FirstWords() {
  std::vector<std::string> words;
  std::set<std::string> seen;
  for (const CommandSpec& command : CommandTable()) {
    const std::string first(command.name.substr(0, command.name.find(' ')));
    if (seen.insert(first).second) words.push_back(first);
  }
  words.emplace_back(kHelpOption);
  words.emplace_back(kVersionOption);
  return words;
}

std::vector<std::string> ProfileWords() {
  std::vector<std::string> words;
  const std::string group = std::string(kProfileGroup) + " ";
  for (const CommandSpec& command : CommandTable()) {
    if (command.name.starts_with(group)) words.emplace_back(command.name.substr(group.size()));
  }
  return words;
}

std::vector<std::string> OptionsOf(const CommandSpec& command) {
  std::vector<std::string> options(command.options.begin(), command.options.end());
  options.emplace_back(kHelpOption);
  return options;
}

std::vector<std::string> KindsOf(const CommandSpec& command) {
  std::vector<std::string> kinds;
  for (const WordKind kind : command.words) kinds.emplace_back(KindName(kind));
  return kinds;
}

// The fixed choices of each kind that has them.
struct Choices {
  std::string profile = "1 2 3 4 5 6 7";
  std::string rate = "125 500 1000";
  std::string onoff = "on off";
  std::string keys;
  std::string actions;
  std::string commands = Joined(FirstWords()) + " keys-names";
  std::string profileCommands = Joined(ProfileWords());
};

Choices MakeChoices(const std::vector<std::string>& keyNames) {
  Choices choices;
  choices.keys = Joined(keyNames);
  std::vector<std::string> actions = ActionChoices();
  for (const std::string& key : keyNames) actions.push_back("key:" + key);
  choices.actions = Joined(actions);
  return choices;
}

constexpr std::string_view kHeader =
    "j6ctl completion, made from the program's command table when it was built; do not edit.\n";

std::string Bash(const Choices& choices) {
  std::string text = "# bash " + std::string(kHeader);
  text += "_j6ctl_choices() {\n  case $1 in\n";
  text += "    profile) echo '" + choices.profile + "' ;;\n";
  text += "    rate) echo '" + choices.rate + "' ;;\n";
  text += "    onoff) echo '" + choices.onoff + "' ;;\n";
  text += "    key) echo '" + choices.keys + "' ;;\n";
  text += "    action) echo '" + choices.actions + "' ;;\n";
  text += "    command) echo '" + choices.commands + "' ;;\n";
  text += "    profile-command) echo '" + choices.profileCommands + "' ;;\n";
  text += "  esac\n}\n\n";
  text +=
      "_j6ctl() {\n"
      "  local line=${COMP_LINE:0:COMP_POINT} cur=''\n"
      "  local -a typed\n"
      "  read -ra typed <<< \"$line\"\n"
      "  if [[ $line != *[[:space:]] && ${#typed[@]} -gt 0 ]]; then\n"
      "    cur=${typed[${#typed[@]}-1]}\n"
      "    unset 'typed[${#typed[@]}-1]'\n"
      "  fi\n"
      "  typed=(\"${typed[@]:1}\")\n"
      "  local choices='' name options='' kinds='' kind=''\n"
      "  local -a rest\n"
      "  if (( ${#typed[@]} == 0 )); then\n"
      "    choices='" +
      Joined(FirstWords()) +
      "'\n"
      "  elif [[ ${typed[0]} == " +
      std::string(kProfileGroup) +
      " && ${#typed[@]} -eq 1 ]]; then\n"
      "    choices=\"$(_j6ctl_choices profile-command)\"\n"
      "  else\n"
      "    name=${typed[0]}\n"
      "    rest=(\"${typed[@]:1}\")\n"
      "    if [[ $name == " +
      std::string(kProfileGroup) +
      " ]]; then\n"
      "      name=\"$name ${typed[1]}\"\n"
      "      rest=(\"${typed[@]:2}\")\n"
      "    fi\n"
      "    case $name in\n";
  for (const CommandSpec& command : CommandTable()) {
    text += "      '" + std::string(command.name) + "') options='" + Joined(OptionsOf(command)) +
            "'; kinds='" + Joined(KindsOf(command)) + "' ;;\n";
  }
  text +=
      "      *) return 0 ;;\n"
      "    esac\n"
      "    if [[ $cur == -* ]]; then\n"
      "      choices=$options\n"
      "    else\n"
      "      local -i n=0\n"
      "      local word\n"
      "      for word in \"${rest[@]}\"; do [[ $word == --* ]] || n+=1; done\n"
      "      local -a kindList\n"
      "      read -ra kindList <<< \"$kinds\"\n"
      "      kind=${kindList[n]}\n"
      "      case $kind in\n"
      "        file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return 0 ;;\n"
      "        program) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -c -f -- \"$cur\")); return 0 "
      ";;\n"
      "        '' | text) return 0 ;;\n"
      "        *) choices=\"$(_j6ctl_choices \"$kind\")\" ;;\n"
      "      esac\n"
      "    fi\n"
      "  fi\n"
      "  COMPREPLY=($(compgen -W \"$choices\" -- \"$cur\"))\n"
      "  # bash splits words at ':'; what it completes is the part after the last one.\n"
      "  if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then\n"
      "    local prefix=${cur%\"${cur##*:}\"}\n"
      "    local i\n"
      "    for i in \"${!COMPREPLY[@]}\"; do COMPREPLY[i]=${COMPREPLY[i]#\"$prefix\"}; done\n"
      "  fi\n"
      "  return 0\n"
      "}\n\n"
      "complete -F _j6ctl j6ctl\n";
  return text;
}

std::string Zsh(const Choices& choices) {
  std::string text = "#compdef j6ctl\n# zsh " + std::string(kHeader);
  text +=
      "_j6ctl() {\n"
      "  local -a typed rest options kinds\n"
      "  typed=(${words[2,CURRENT-1]})\n"
      "  local cur=${words[CURRENT]} name kind\n"
      "  if (( ${#typed} == 0 )); then\n"
      "    compadd -- " +
      Joined(FirstWords()) +
      "\n"
      "    return\n"
      "  fi\n"
      "  if [[ ${typed[1]} == " +
      std::string(kProfileGroup) +
      " && ${#typed} -eq 1 ]]; then\n"
      "    compadd -- " +
      choices.profileCommands +
      "\n"
      "    return\n"
      "  fi\n"
      "  name=${typed[1]}\n"
      "  rest=(${typed[2,-1]})\n"
      "  if [[ $name == " +
      std::string(kProfileGroup) +
      " ]]; then\n"
      "    name=\"$name ${typed[2]}\"\n"
      "    rest=(${typed[3,-1]})\n"
      "  fi\n"
      "  case $name in\n";
  for (const CommandSpec& command : CommandTable()) {
    text += "    ('" + std::string(command.name) + "') options=(" + Joined(OptionsOf(command)) +
            "); kinds=(" + Joined(KindsOf(command)) + ") ;;\n";
  }
  text +=
      "    (*) return 1 ;;\n"
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    compadd -- $options\n"
      "    return\n"
      "  fi\n"
      "  local -a positional\n"
      "  positional=(${rest:#--*})\n"
      "  kind=${kinds[$(( ${#positional} + 1 ))]}\n"
      "  case $kind in\n"
      "    (file) _files ;;\n"
      "    (program) _command_names -e; _files ;;\n"
      "    (profile) compadd -- " +
      choices.profile +
      " ;;\n"
      "    (rate) compadd -- " +
      choices.rate +
      " ;;\n"
      "    (onoff) compadd -- " +
      choices.onoff +
      " ;;\n"
      "    (key) compadd -- " +
      choices.keys +
      " ;;\n"
      "    (action) compadd -- " +
      choices.actions +
      " ;;\n"
      "    (command) compadd -- " +
      choices.commands +
      " ;;\n"
      "    (profile-command) compadd -- " +
      choices.profileCommands +
      " ;;\n"
      "  esac\n"
      "}\n\n"
      "_j6ctl \"$@\"\n";
  return text;
}

std::string Fish(const Choices& choices) {
  std::string text = "# fish " + std::string(kHeader);
  text +=
      "function __j6ctl_choices\n"
      "    set -l typed (commandline -opc)\n"
      "    set -e typed[1]\n"
      "    set -l cur (commandline -ct)\n"
      "    if test (count $typed) -eq 0\n";
  for (const std::string& word : FirstWords()) {
    std::string summary;
    for (const CommandSpec& command : CommandTable()) {
      if (command.name == word) summary = std::string(command.summary);
    }
    if (word == kProfileGroup) summary = "the seven profiles";
    text += "        printf '%s\\t%s\\n' " + FishQuoted(word) + " " + FishQuoted(summary) + "\n";
  }
  text +=
      "        return\n"
      "    end\n"
      "    if test \"$typed[1]\" = " +
      std::string(kProfileGroup) + "; and test (count $typed) -eq 1\n";
  for (const CommandSpec& command : CommandTable()) {
    const std::string group = std::string(kProfileGroup) + " ";
    if (!command.name.starts_with(group)) continue;
    text += "        printf '%s\\t%s\\n' " + FishQuoted(command.name.substr(group.size())) + " " +
            FishQuoted(command.summary) + "\n";
  }
  text +=
      "        return\n"
      "    end\n"
      "    set -l name $typed[1]\n"
      "    set -l rest $typed[2..-1]\n"
      "    if test \"$name\" = " +
      std::string(kProfileGroup) +
      "\n"
      "        set name \"$name $typed[2]\"\n"
      "        set rest $typed[3..-1]\n"
      "    end\n"
      "    set -l options\n"
      "    set -l kinds\n"
      "    switch $name\n";
  for (const CommandSpec& command : CommandTable()) {
    text += "        case '" + std::string(command.name) + "'\n            set options " +
            Joined(OptionsOf(command)) + "\n";
    if (!command.words.empty()) text += "            set kinds " + Joined(KindsOf(command)) + "\n";
  }
  text +=
      "        case '*'\n"
      "            return\n"
      "    end\n"
      "    if string match -q -- '-*' $cur\n"
      "        printf '%s\\n' $options\n"
      "        return\n"
      "    end\n"
      "    set -l positional (string match -v -- '--*' $rest)\n"
      "    set -l kind $kinds[(math (count $positional) + 1)]\n"
      "    switch \"$kind\"\n"
      "        case file program\n"
      "            __fish_complete_path $cur\n"
      "        case profile\n"
      "            printf '%s\\n' " +
      choices.profile +
      "\n"
      "        case rate\n"
      "            printf '%s\\n' " +
      choices.rate +
      "\n"
      "        case onoff\n"
      "            printf '%s\\n' " +
      choices.onoff +
      "\n"
      "        case key\n"
      "            printf '%s\\n' " +
      choices.keys +
      "\n"
      "        case action\n"
      "            printf '%s\\n' " +
      choices.actions +
      "\n"
      "        case command\n"
      "            printf '%s\\n' " +
      choices.commands +
      "\n"
      "        case profile-command\n"
      "            printf '%s\\n' " +
      choices.profileCommands +
      "\n"
      "    end\n"
      "end\n\n"
      "complete -c j6ctl -f -a '(__j6ctl_choices)'\n";
  return text;
}

}  // namespace

std::optional<Shell> ShellNamed(std::string_view name) {
  if (name == "bash") return Shell::kBash;
  if (name == "zsh") return Shell::kZsh;
  if (name == "fish") return Shell::kFish;
  return std::nullopt;
}

std::string CompletionScript(Shell shell, const std::vector<std::string>& keyNames) {
  const Choices choices = MakeChoices(keyNames);
  switch (shell) {
    case Shell::kBash:
      return Bash(choices);
    case Shell::kZsh:
      return Zsh(choices);
    case Shell::kFish:
      return Fish(choices);
  }
  return {};
}

}  // namespace j6::cli
