// What a key does, in words, as the command line takes it and settings files keep it:
//   default                the key's own function
//   key:NAME               another key (see KeyNames)
//   media:NAME             a media or browser function (play-pause, volume-up, ...)
//   media2:NAME            the same functions, stored with the second media type
//   mouse:NAME             left, right, middle, back, forward, double-click
//   base:NAME              cut, copy, paste, ..., switch-window, close-window, lock, run, show-desktop
//   macro:N, combination:N the N-th macro or combination of the list (from 1)
//   raw:TYPE:VALUE         any stored pair, for what has no name: settings files keep every value this
//                          way, and only loading a file takes it back (`set` gives a key named actions only)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/key_names.h"
#include "core/settings_record.h"

namespace j6::cli {

struct Action {
  uint32_t type = TypeDefault;
  uint32_t value = 0;
  bool operator==(const Action&) const = default;
};

// The words for a stored assignment; every pair has some (raw: when nothing else fits).
std::string ActionText(uint32_t type, uint32_t value, const KeyNames& keys);

// The assignment words stand for; nothing, with *error saying what is wrong, for words that are not one.
std::optional<Action> ParseAction(std::string_view text, const KeyNames& keys, std::string* error);

// The names each kind takes, for help texts.
std::string ActionNamesHelp();

// Every action's words a shell can offer whole ("default", "media:play-pause", ...), and the kinds that
// take a name or a number after them ("key:", "macro:", ...).
std::vector<std::string> ActionChoices();

}  // namespace j6::cli
