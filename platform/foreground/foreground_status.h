// Which foreground source the service uses, kept in a small file of the runtime directory so that the
// command line can say it without asking the service.
#pragma once

#include <optional>
#include <string>

namespace j6 {

// Replaces the file's line at once (a reader never sees half of it); false when it cannot be written.
bool PublishForegroundSource(const std::string& description);
// The service removes it when it ends.
void WithdrawForegroundSource();
// The published line, or nothing when no service published one.
std::optional<std::string> PublishedForegroundSource();

}  // namespace j6
