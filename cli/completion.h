// Shell completion scripts for j6ctl, made from its command table (commands.h) when the program is built,
// so a shell offers exactly the commands, options and words the program takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace j6::cli {

enum class Shell { kBash, kZsh, kFish };

std::optional<Shell> ShellNamed(std::string_view name);

// The script for one shell. keyNames: the key names to offer for a key (and after "key:").
std::string CompletionScript(Shell shell, const std::vector<std::string>& keyNames);

}  // namespace j6::cli
