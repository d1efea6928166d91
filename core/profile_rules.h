// The rules a profile's name, note and program follow wherever they are changed: on the profile page and
// from the command line alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/profile_store.h"

namespace j6 {

// The most characters (UTF-16 units) a profile's name or note takes, as the page's editors take them.
inline constexpr size_t kProfileTextLimit = 15;

// Why row `slot` of `rows` cannot take `name`, as a sentence for the user; empty when it can. A name must
// not be empty, must fit the page's editor, must make a file name the folder and the index can keep (see
// CheckProfileName), and must not be the file of another row or of a file already there: two slots sharing
// one file would overwrite each other.
std::u16string ProfileRenameProblem(const ProfileRows& rows, int slot, std::u16string_view name);

// The path a profile keeps for a chosen program: its real file with links followed, because the service
// compares the real file of the program in front; the chosen path as it is when it cannot be resolved.
std::u16string BoundProgramPath(const std::string& chosen);

}  // namespace j6
