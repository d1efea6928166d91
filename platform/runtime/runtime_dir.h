// The per-user runtime directory that holds the sockets of all processes of this system. It is private to
// its user: created with mode 0700, and refused when it exists but belongs to someone else, so no other
// user can plant a socket or a lock file there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace j6 {

// $XDG_RUNTIME_DIR/zomak, or /tmp/zomak-<uid> when that variable is unset or not an absolute path.
std::filesystem::path RuntimeDirPath();

// Creates the runtime directory when missing and checks it: a real directory (not a link), owned by this
// user, with no access for group or others (a directory of ours with a wider mode is narrowed to 0700).
// Returns its path, or nothing with the reason in *error.
std::optional<std::filesystem::path> EnsureRuntimeDir(std::string* error = nullptr);

// The same for a sub-folder of the runtime directory, such as "usb" or "win" (one plain name, no '/').
std::optional<std::filesystem::path> EnsureRuntimeSubdir(std::string_view name, std::string* error = nullptr);

}  // namespace j6
