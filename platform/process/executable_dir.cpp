#include "platform/process/executable_dir.h"

#include <limits.h>
#include <unistd.h>

namespace j6 {

std::string ExecutableDir() {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return {};
  target.resize(static_cast<size_t>(length));
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {};
  return target.substr(0, slash + 1);
}

}  // namespace j6
