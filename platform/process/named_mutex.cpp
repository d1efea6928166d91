#include "platform/process/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>

#include "platform/runtime/runtime_dir.h"

namespace j6 {

namespace {

// The name becomes a file name, so it must not be able to point anywhere else.
bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) {
  if (!IsValidName(name)) return;
  const auto folder = EnsureRuntimeSubdir("mutex");
  if (!folder) return;
  const std::string path = (*folder / (std::string(name) + ".lock")).string();
  // The file is never removed: removing a lock file lets two holders lock two different files.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) return;
  int rc = 0;
  do {
    rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) m_state = MutexState::kAlreadyExists;
    return;
  }
  m_lock = std::move(fd);
  m_state = MutexState::kOwned;
}

}  // namespace j6
