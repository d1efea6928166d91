// Small helpers for the stream sockets in the runtime directory: listening, connecting, checking that a
// peer is the same user, and whole-buffer reads and writes bounded by a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/runtime/deadline.h"

namespace j6 {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int m_fd = -1;
};

// A listening stream socket bound at path (close-on-exec). An existing file at path is not replaced:
// binding fails with EADDRINUSE. Returns an invalid fd with errno set on failure.
UniqueFd ListenUnixSocket(const std::string& path, int backlog = 16);

// How long a connection usually waits for a listener that is not accepting (its backlog is full: the
// process behind it is stopped or stuck), so that no caller waits for such a peer without end.
inline constexpr std::chrono::milliseconds kConnectTimeout{2000};

// Connects to the stream socket at path (close-on-exec; blocking once connected). A listener that is not
// accepting is waited for until the deadline; the kernel measures that wait, so it follows real time
// whatever the process's clock says. Invalid fd with errno on failure: ECONNREFUSED when nobody listens,
// EAGAIN when the listener did not take the connection in time.
UniqueFd ConnectUnixSocket(const std::string& path, Deadline deadline);

// The user id of the process at the other end of a connected Unix socket, or -1 when unknown.
int64_t PeerUid(int fd);

// True when the peer runs as the user this process runs as.
bool PeerIsSameUser(int fd);

enum class IoResult { Done, Closed, TimedOut, Failed };

// Reads exactly size bytes before the deadline, which covers the whole buffer, not each piece. Closed
// when the peer ended the connection first (even mid-buffer).
IoResult ReadFull(int fd, void* buffer, size_t size, Deadline deadline);

// Appends to into what the peer has sent so far, without waiting for more: for a socket of events that
// is looked at now and then. False once the peer has ended the connection or it failed.
bool ReadPending(int fd, std::string& into);

// Writes exactly size bytes (no SIGPIPE) before the deadline. Closed when the peer has gone.
IoResult WriteFull(int fd, const void* buffer, size_t size, Deadline deadline);

}  // namespace j6
