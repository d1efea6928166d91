#include "cli/actions.h"

#include <array>
#include <charconv>
#include <utility>

namespace j6::cli {

namespace {

using Named = std::pair<std::string_view, uint32_t>;

// Media codes 0..17 by value.
constexpr std::array<std::string_view, 18> kMediaNames = {
    "player",    "play-pause", "stop", "previous", "next",         "volume-down",
    "volume-up", "mute",       "back", "forward",  "browser-stop", "refresh",
    "favorites", "search",     "mail", "home",     "computer",     "calculator"};

constexpr std::array<Named, 6> kMouseNames = {
    {{"left", 1}, {"right", 2}, {"middle", 4}, {"back", 16}, {"forward", 8}, {"double-click", 10}}};

// Edit shortcuts (type 6, values 0..8) and window functions (type 2, values 9..13), as the base page lists
// them.
constexpr std::array<std::string_view, 14> kBaseNames = {
    "cut",  "copy", "paste",         "select-all",   "find", "new", "print",
    "save", "undo", "switch-window", "close-window", "lock", "run", "show-desktop"};
constexpr uint32_t kFirstWindowFunction = 9;

std::optional<uint32_t> Number(std::string_view text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Joined(const auto& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    if constexpr (std::is_same_v<std::decay_t<decltype(name)>, Named>) {
      text += name.first;
    } else {
      text += name;
    }
  }
  return text;
}

std::optional<Action> Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

}  // namespace

std::string ActionText(uint32_t type, uint32_t value, const KeyNames& keys) {
  switch (type) {
    case TypeDefault:
      if (value == 0) return "default";
      break;
    case TypeSingleKey:
      if (value <= 0xFF) return "key:" + keys.NameOf(value);
      break;
    case TypeMedia:
    case TypeMedia2:
      if (value < kMediaNames.size()) {
        return std::string(type == TypeMedia ? "media:" : "media2:") + std::string(kMediaNames[value]);
      }
      break;
    case TypeMouse:
      for (const auto& [name, code] : kMouseNames) {
        if (code == value) return "mouse:" + std::string(name);
      }
      break;
    case TypeEdit:
      if (value < kFirstWindowFunction) return "base:" + std::string(kBaseNames[value]);
      break;
    case TypeBase:
      if (value >= kFirstWindowFunction && value < kBaseNames.size())
        return "base:" + std::string(kBaseNames[value]);
      break;
    case TypeMacro:
      if (value < kMacroRecordCount) return "macro:" + std::to_string(value + 1);
      break;
    case TypeCombination:
      if (value < kCombRecordCount) return "combination:" + std::to_string(value + 1);
      break;
    default:
      break;
  }
  return "raw:" + std::to_string(type) + ":" + std::to_string(value);
}

std::optional<Action> ParseAction(std::string_view text, const KeyNames& keys, std::string* error) {
  if (text == "default" || text == "reset") return Action{TypeDefault, 0};
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return Fail(error,
                "unknown action '" + std::string(text) +
                    "' (default, key:NAME, media:NAME, mouse:NAME, base:NAME, macro:N, combination:N)");
  }
  const std::string_view kind = text.substr(0, colon);
  const std::string_view name = text.substr(colon + 1);
  if (kind == "key") {
    if (const auto code = keys.CodeOf(name)) return Action{TypeSingleKey, *code};
    return Fail(error, "unknown key name '" + std::string(name) + "'");
  }
  if (kind == "media" || kind == "media2") {
    for (uint32_t value = 0; value < kMediaNames.size(); ++value) {
      if (kMediaNames[value] == name) return Action{kind == "media" ? TypeMedia : TypeMedia2, value};
    }
    return Fail(error, "unknown media function '" + std::string(name) + "' (" + Joined(kMediaNames) + ")");
  }
  if (kind == "mouse") {
    for (const auto& [mouseName, code] : kMouseNames) {
      if (mouseName == name) return Action{TypeMouse, code};
    }
    return Fail(error, "unknown mouse function '" + std::string(name) + "' (" + Joined(kMouseNames) + ")");
  }
  if (kind == "base") {
    for (uint32_t value = 0; value < kBaseNames.size(); ++value) {
      if (kBaseNames[value] == name) return Action{value < kFirstWindowFunction ? TypeEdit : TypeBase, value};
    }
    return Fail(error, "unknown base function '" + std::string(name) + "' (" + Joined(kBaseNames) + ")");
  }
  if (kind == "macro" || kind == "combination") {
    const uint32_t limit = kind == "macro" ? kMacroRecordCount : kCombRecordCount;
    const auto number = Number(name);
    if (!number || *number < 1 || *number > limit) {
      return Fail(error, std::string(kind) + " number must be 1.." + std::to_string(limit) + " (given: '" +
                             std::string(name) + "')");
    }
    return Action{kind == "macro" ? TypeMacro : TypeCombination, *number - 1};
  }
  if (kind == "raw") {
    const size_t second = name.find(':');
    const auto type = Number(name.substr(0, second));
    const auto value = second == std::string_view::npos ? std::nullopt : Number(name.substr(second + 1));
    if (!type || !value) {
      return Fail(error,
                  "raw action must be raw:TYPE:VALUE with two numbers (given: '" + std::string(text) + "')");
    }
    return Action{*type, *value};
  }
  return Fail(error, "unknown kind of action '" + std::string(kind) + "'");
}

std::string ActionNamesHelp() {
  return "  default                     the key's own function (also: reset)\n"
         "  key:NAME                    another key, e.g. key:LCtrl, key:F5, key:0x41\n"
         "  media:NAME                  " +
         Joined(kMediaNames) +
         "\n"
         "  media2:NAME                 the same functions, stored with the second media type\n"
         "  mouse:NAME                  " +
         Joined(kMouseNames) +
         "\n"
         "  base:NAME                   " +
         Joined(kBaseNames) +
         "\n"
         "  macro:N, combination:N      the N-th macro or combination of the current settings\n";
}

std::vector<std::string> ActionChoices() {
  std::vector<std::string> choices = {"default", "key:", "macro:", "combination:"};
  for (const std::string_view name : kMediaNames) choices.push_back("media:" + std::string(name));
  for (const auto& [name, code] : kMouseNames) choices.push_back("mouse:" + std::string(name));
  for (const std::string_view name : kBaseNames) choices.push_back("base:" + std::string(name));
  return choices;
}

}  // namespace j6::cli
