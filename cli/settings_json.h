// The whole settings as a readable JSON file, for backups and version control: the report rate, the
// selected profile, what every key does (in the words of actions.h), and the macros and combinations with
// their names. Loading gives back the same settings values, byte for byte in everything a key, macro or
// combination holds.
#pragma once

#include <string>
#include <string_view>

#include "cli/key_names.h"
#include "core/settings_record.h"

namespace j6::cli {

std::string DumpSettings(const SettingsImage& settings, const KeyNames& keys);

// Fills settings from a file's text; false, with *error naming the place and what is wrong, for a text
// that is not such a file (settings are then unchanged).
bool LoadSettings(std::string_view text, const KeyNames& keys, SettingsImage& settings, std::string* error);

}  // namespace j6::cli
