#include "platform/ini/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace j6 {

namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary name nobody else picks: hidden, in the target's folder, unique per process and call. Only
// the start of the target's name goes into it, so a target whose name is as long as the file system allows
// still has a temporary name that fits.
int CreateTemporary(const std::string& path, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  constexpr size_t kNameStart = 64;
  const std::string folder = ParentFolder(path);
  const std::string nameStart = BaseName(path).substr(0, kNameStart);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "/." + nameStart + "." + std::to_string(::getpid()) + "." +
               std::to_string(counter++) + ".tmp";
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The writer's process id of a name CreateTemporary makes: ".<name start>.<pid>.<count>.tmp".
std::optional<pid_t> TemporaryWriter(std::string_view name) {
  constexpr std::string_view kEnding = ".tmp";
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(kEnding)) return std::nullopt;
  name.remove_suffix(kEnding.size());
  auto lastNumber = [&name]() -> std::optional<int64_t> {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    int64_t value = 0;
    for (const char c : name.substr(dot + 1)) {
      if (c < '0' || c > '9' || value > INT32_MAX) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    name = name.substr(0, dot);
    return value;
  };
  if (!lastNumber()) return std::nullopt;  // the count
  const auto pid = lastNumber();
  if (!pid || *pid <= 0 || *pid > INT32_MAX) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

// Where a write to path lands: the end of a chain of symbolic links (a relative link counts from its own
// folder), or path itself. Empty, with ec set, for a chain that loops or cannot be read.
std::string LinkTarget(const std::string& path, std::error_code& ec) {
  constexpr int kMaxLinks = 40;  // as the kernel allows
  std::string current = path;
  for (int link = 0; link <= kMaxLinks; ++link) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) {
      ec = length < 0 ? LastError() : std::make_error_code(std::errc::filename_too_long);
      return {};
    }
    target.resize(static_cast<size_t>(length));
    current = target.starts_with('/') ? target : ParentFolder(current) + "/" + target;
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

}  // namespace

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::optional<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t limit,
                                                  std::error_code& ec) {
  // Non-blocking, so a FIFO put where a file belongs cannot hang the caller before the type check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ec = LastError();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = LastError();
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    ec = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                             : std::make_error_code(std::errc::invalid_argument);
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  while (bytes.size() < limit) {
    const size_t want = std::min(sizeof chunk, limit - bytes.size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = LastError();
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  ec.clear();
  return bytes;
}

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::error_code& ec) {
  StagedReplacement replacement;
  return replacement.Prepare(path, bytes, ec) && replacement.Commit(ec);
}

StagedReplacement::~StagedReplacement() {
  Discard();
}

bool StagedReplacement::Prepare(const std::string& path, std::span<const uint8_t> bytes,
                                std::error_code& ec) {
  Discard();
  // A link stays a link: its target is what gets replaced, as an ordinary write would do.
  const std::string target = LinkTarget(path, ec);
  if (target.empty()) return false;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return false;
  }
  std::string tempPath;
  const int fd = CreateTemporary(target, tempPath);
  if (fd < 0) {
    ec = LastError();
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  // Set explicitly, so the umask cannot open a new file to others (or close it to its owner).
  if (ok) ok = ::fchmod(fd, exists ? (existing.st_mode & 07777) : kNewFileMode) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (!ok) ec = LastError();
  if (::close(fd) != 0 && ok) {
    ec = LastError();
    ok = false;
  }
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  m_target = target;
  m_temporary = tempPath;
  ec.clear();
  return true;
}

bool StagedReplacement::Commit(std::error_code& ec) {
  if (m_temporary.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    ec = LastError();
    Discard();
    return false;
  }
  m_temporary.clear();
  ec.clear();
  return true;
}

void StagedReplacement::Discard() {
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
}

int RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<pid_t> writer = TemporaryWriter(entry->d_name);
    if (!writer || *writer == ::getpid()) continue;
    if (::kill(*writer, 0) == 0 || errno != ESRCH) continue;  // its writer may still be at work
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

FolderLock::FolderLock(const std::string& folder) {
  m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(m_fd);
    m_fd = -1;
    return;
  }
}

FolderLock::~FolderLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace j6
