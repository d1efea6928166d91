#include "platform/ini/whole_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return false;
  }
  std::string tempPath;
  const int fd = CreateTemporary(path, tempPath);
  if (fd < 0) {
    ec = LastError();
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  if (ok && exists) ok = ::fchmod(fd, target.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (!ok) ec = LastError();
  if (::close(fd) != 0 && ok) {
    ec = LastError();
    ok = false;
  }
  if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
    ec = LastError();
    ok = false;
  }
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  ec.clear();
  return true;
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
