// Whole-file reads and replacements. A replacement is written to a temporary file in the same folder,
// flushed to disk and renamed over the target, so a reader or a crash sees the old or the new content,
// never a torn one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace j6 {

// The first `limit` bytes of a regular file (all of it when shorter). Anything that is not a regular
// file, a directory included, is an error like a file that cannot be opened.
std::optional<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t limit, std::error_code& ec);

// What a new file gets whatever the umask: profiles and their index are private to their user (a recorded
// macro may hold anything that was typed).
inline constexpr unsigned kNewFileMode = 0600;

// Replaces (or creates) the file at path with bytes. An existing file keeps its permissions; a new one
// gets kNewFileMode. A symbolic link is written through: its target is replaced and the link kept. On
// failure the old file is untouched and no temporary file is left.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::error_code& ec);

// A replacement in two steps, for a file that changes together with another store: Prepare writes the
// new content to a temporary file beside the target and flushes it (the step that needs room on the disk
// and can fail), Commit renames it over the target. Until Commit the target keeps its old bytes; one that
// is not committed removes its temporary file when it goes.
class StagedReplacement {
 public:
  StagedReplacement() = default;
  ~StagedReplacement();
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;

  // The same rules as ReplaceFile for links and permissions. False with ec set, nothing staged.
  [[nodiscard]] bool Prepare(const std::string& path, std::span<const uint8_t> bytes, std::error_code& ec);
  // False with ec set when nothing is staged or the rename failed; the target is then unchanged.
  [[nodiscard]] bool Commit(std::error_code& ec);
  // Drops what was staged; the target keeps its old bytes.
  void Discard();

 private:
  std::string m_target;
  std::string m_temporary;
};

// Removes the temporary files that replacements in folder left behind when their process ended before the
// rename (a crash, a power cut); those of processes still running are kept. Returns how many went.
int RemoveStaleTemporaries(const std::string& folder);

// Holds an exclusive flock on a folder while it lives, so read-modify-write cycles of processes that
// share a file in that folder do not lose each other's changes. The kernel drops it when a process dies.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

std::string ParentFolder(const std::string& path);

}  // namespace j6
