// What the keyboard holds for a key, in the words `j6ctl set` takes: so what `keys` shows can be given back
// to `set` and gives the same entry.
#pragma once

#include <optional>

#include "cli/actions.h"
#include "cli/key_names.h"
#include "core/settings_record.h"
#include "emulator/keyboard_state.h"

namespace j6::cli {

// Whether giving `action` to the key at `position` (with the macros and combinations of `settings`) makes
// the keyboard hold what `state` holds there, the macro or combination block it refers to included.
bool ActionGivesEntry(const Action& action, int position, const SettingsImage& settings,
                      const emulator::KeyboardState& state);

// The action for the entry at `position`: `stored` (the key's assignment in the settings) when it gives that
// entry, which keeps its own words (media2:, base: over a combination of the same keys); else the first
// named action that does, preferring the key's own function, a named key and a listed combination; nothing
// when no action gives it (an entry only the factory table has, or a block nobody wrote).
std::optional<Action> ActionOfEntry(int position, const std::optional<Action>& stored,
                                    const SettingsImage& settings, const emulator::KeyboardState& state,
                                    const KeyNames& names);

}  // namespace j6::cli
