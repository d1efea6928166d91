#include "platform/foreground/process_program_name.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/foreground/foreground_program.h"
#include "platform/runtime/unix_socket.h"
#include "text/utf16.h"

namespace j6 {

std::u16string ProgramNameOfProcess(pid_t pid) {
  if (pid <= 0) return kUnknownProgram;
  // Owner and executable are read through one descriptor of the process's folder, so both belong to the
  // same process even if its id is reused meanwhile.
  const std::string folder = "/proc/" + std::to_string(pid);
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!dir.Valid() || ::fstat(dir.Get(), &st) != 0 || st.st_uid != ::geteuid()) return kUnknownProgram;

  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(dir.Get(), "exe", target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return kUnknownProgram;
  target.resize(static_cast<size_t>(length));
  // A program replaced on disk (an update) while it runs still has its name.
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  const std::string name = target.substr(target.rfind('/') + 1);
  if (name.empty()) return kUnknownProgram;
  return Utf8ToUtf16(name);
}

}  // namespace j6
