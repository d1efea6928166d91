#include "platform/runtime/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace j6 {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
}

namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// SO_SNDTIMEO; 0 is no limit.
bool SetSendTimeout(int fd, std::chrono::microseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000);
  value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1'000'000);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0;
}

// Waits until fd is ready for events; false on the deadline or an error (TimedOut/Failed in *result).
bool WaitReady(int fd, short events, Deadline deadline, IoResult* result) {
  pollfd p{fd, events, 0};
  const int n = ProcessClock().Poll({&p, 1}, deadline);
  if (n > 0) return true;
  *result = n == 0 ? IoResult::TimedOut : IoResult::Failed;
  return false;
}

}  // namespace

UniqueFd ListenUnixSocket(const std::string& path, int backlog) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return UniqueFd();
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return UniqueFd();
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), backlog) != 0) {
    return UniqueFd();
  }
  return fd;
}

UniqueFd ConnectUnixSocket(const std::string& path, Deadline deadline) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return UniqueFd();
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline.Left());
  const bool nonBlocking = left.count() == 0;
  const bool bounded = !nonBlocking && !deadline.IsNever();
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0));
  if (!fd.Valid()) return UniqueFd();
  // A connect to a Unix socket whose backlog is full waits as long as the socket's send time-out allows.
  constexpr std::chrono::microseconds kLongest = std::chrono::hours(24);
  if (bounded && !SetSendTimeout(fd.Get(), std::min(left, kLongest))) return UniqueFd();
  int rc = 0;
  do {
    rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return UniqueFd();
  // Connected: an ordinary blocking socket again.
  if (bounded && !SetSendTimeout(fd.Get(), std::chrono::microseconds(0))) return UniqueFd();
  if (nonBlocking) {
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return UniqueFd();
  }
  return fd;
}

int64_t PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return -1;
  }
  return credentials.uid;
}

bool PeerIsSameUser(int fd) {
  return PeerUid(fd) == static_cast<int64_t>(::getuid());
}

bool ReadPending(int fd, std::string& into) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      into.append(chunk, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

IoResult ReadFull(int fd, void* buffer, size_t size, Deadline deadline) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  IoResult result = IoResult::Done;
  while (done < size) {
    if (!WaitReady(fd, POLLIN, deadline, &result)) return result;
    const ssize_t n = ::recv(fd, bytes + done, size - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno == ECONNRESET) {  // ended by the peer, in order or not
      return IoResult::Closed;
    } else if (errno != EINTR && errno != EAGAIN) {
      return IoResult::Failed;
    }
  }
  return IoResult::Done;
}

IoResult WriteFull(int fd, const void* buffer, size_t size, Deadline deadline) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  IoResult result = IoResult::Done;
  // The socket usually has room: it is waited for only when it has not.
  while (done < size) {
    const ssize_t n = ::send(fd, bytes + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
      return IoResult::Closed;
    } else if (n < 0 && errno == EAGAIN) {
      if (!WaitReady(fd, POLLOUT, deadline, &result)) return result;
    } else if (n < 0 && errno != EINTR) {
      return IoResult::Failed;
    }
  }
  return IoResult::Done;
}

}  // namespace j6
