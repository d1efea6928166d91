// Named mutexes between the processes of one user: a lock file in the runtime directory held with
// flock. The kernel drops the lock when its holder ends, however it ends, so a crashed program never
// leaves the name taken.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/unix_socket.h"

namespace j6 {

enum class MutexState {
  kOwned,          // the name was free; this object holds it until it is destroyed
  kAlreadyExists,  // another holder, in this or another process, has it
  kFailed,         // an invalid name, or the runtime directory or lock file cannot be used
};

class NamedMutex {
 public:
  // Names are 1 to 128 characters of letters, digits, '_', '-' and '.', not starting with '.'.
  explicit NamedMutex(std::string_view name);

  MutexState State() const { return m_state; }
  bool AlreadyExists() const { return m_state == MutexState::kAlreadyExists; }

 private:
  UniqueFd m_lock;
  MutexState m_state = MutexState::kFailed;
};

}  // namespace j6
