// Where a user's own files live: what one user writes is never read by another, and an installed system
// under a read-only prefix can still keep its profiles.
#pragma once

#include <string>
#include <system_error>

namespace j6 {

// $XDG_DATA_HOME/zomak, or ~/.local/share/zomak when that variable is unset or not an absolute path;
// without a trailing '/'. Empty when no home directory is known either.
std::string UserDataDir();

// Makes sure folder exists as a folder of this user's that nobody else can enter: missing folders on the
// way are created with mode 0700, the folder itself is set to 0700. A folder of another user is refused.
bool EnsurePrivateFolder(const std::string& folder, std::error_code& ec);

}  // namespace j6
