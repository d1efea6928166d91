#include "platform/process/user_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace j6 {

namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return {};
}

std::error_code LastError() {
  return {errno, std::generic_category()};
}

}  // namespace

std::string UserDataDir() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/zomak";
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return home + "/.local/share/zomak";
}

bool EnsurePrivateFolder(const std::string& folder, std::error_code& ec) {
  if (folder.empty() || folder[0] != '/') {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      ec = LastError();
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    ec = LastError();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  if (st.st_uid != ::getuid()) {
    ec = std::make_error_code(std::errc::permission_denied);
    return false;
  }
  // Set explicitly: the umask may have widened (or narrowed) it, and an older folder may be open to all.
  if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    ec = LastError();
    return false;
  }
  ec.clear();
  return true;
}

}  // namespace j6
