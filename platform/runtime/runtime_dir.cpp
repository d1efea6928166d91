#include "platform/runtime/runtime_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace j6 {

namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

std::string Describe(const std::filesystem::path& dir, const char* what, int err) {
  return dir.string() + ": " + what + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
}

// Creates dir (one level) when missing and checks it through a descriptor opened without following a
// link, so what is checked is what was opened.
bool EnsurePrivateDir(const std::filesystem::path& dir, std::string* error) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, Describe(dir, "cannot create the runtime directory", errno));
    return false;
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, Describe(dir, "cannot open the runtime directory (not a directory of its own?)", errno));
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    SetError(error, Describe(dir, "cannot inspect the runtime directory", errno));
  } else if (st.st_uid != ::getuid()) {
    SetError(error, Describe(dir, "the runtime directory belongs to another user", 0));
    ok = false;
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    SetError(error, Describe(dir, "cannot make the runtime directory private", errno));
    ok = false;
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::filesystem::path RuntimeDirPath() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "zomak";
  return std::filesystem::path("/tmp") / ("zomak-" + std::to_string(::getuid()));
}

std::optional<std::filesystem::path> EnsureRuntimeDir(std::string* error) {
  std::filesystem::path dir = RuntimeDirPath();
  if (!EnsurePrivateDir(dir, error)) return std::nullopt;
  return dir;
}

std::optional<std::filesystem::path> EnsureRuntimeSubdir(std::string_view name, std::string* error) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    SetError(error, "invalid runtime sub-folder name '" + std::string(name) + "'");
    return std::nullopt;
  }
  auto base = EnsureRuntimeDir(error);
  if (!base) return std::nullopt;
  std::filesystem::path dir = *base / std::string(name);
  if (!EnsurePrivateDir(dir, error)) return std::nullopt;
  return dir;
}

}  // namespace j6
