#include "platform/runtime/frame_server.h"
#include "platform/log/log.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace j6 {

namespace {

// How long replies already made may still take to go out once the server stops.
constexpr std::chrono::milliseconds kFinalFlushTime{500};
// Refusals are logged at most once in this time; the ones in between are counted.
constexpr std::chrono::seconds kLogInterval{1};
// When the process is out of descriptors, accepting waits this long for some to close.
constexpr std::chrono::milliseconds kAcceptPause{100};

void Signal(int eventFd) {
  const uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

FrameServer::FrameServer(int listener, FrameServerOptions options, IFrameHandler& handler)
    : m_listener(listener),
      m_options(std::move(options)),
      m_handler(handler),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FrameServer::~FrameServer() {
  while (!m_connections.empty()) Close(m_connections.begin());
}

void FrameServer::Stop() {
  m_stop = true;
  if (m_wake.Valid()) Signal(m_wake.Get());
}

void FrameServer::Answer(ConnectionId connection, std::vector<uint8_t> reply) {
  const std::lock_guard lock(m_answersLock);
  m_answers.emplace_back(connection, std::move(reply));
  if (m_wake.Valid()) Signal(m_wake.Get());
}

FrameServer::End FrameServer::Run(int stopFd) {
  // Accept takes every waiting connection and must then return rather than wait for another.
  const int flags = ::fcntl(m_listener, F_GETFL);
  if (!m_wake.Valid() || flags < 0 || ::fcntl(m_listener, F_SETFL, flags | O_NONBLOCK) != 0) {
    Log(std::string("cannot serve: ") + std::strerror(errno));
    return End::kFailed;
  }
  std::vector<pollfd> fds;
  std::vector<ConnectionId> polled;
  while (!m_stop) {
    fds.clear();
    polled.clear();
    fds.push_back({m_wake.Get(), POLLIN, 0});
    fds.push_back({stopFd, POLLIN, 0});  // poll ignores a negative descriptor
    fds.push_back({m_acceptPausedUntil.Passed() ? m_listener : -1, POLLIN, 0});
    for (const auto& [id, connection] : m_connections) {
      // While its answer is prepared a connection is only watched for its end.
      short events = POLLIN;
      if (connection.awaiting) events = POLLRDHUP;
      if (!connection.output.empty()) events = POLLOUT;
      fds.push_back({connection.fd.Get(), events, 0});
      polled.push_back(id);
    }
    Deadline next = Earliest();
    if (!m_acceptPausedUntil.Passed()) next = next.Earlier(m_acceptPausedUntil);
    if (ProcessClock().Poll(fds, next) < 0) {
      Log(std::string("poll: ") + std::strerror(errno));
      return End::kFailed;
    }
    if (fds[0].revents != 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = ::read(m_wake.Get(), &count, sizeof count);
      TakeAnswers();
    }
    if (fds[1].revents != 0) break;
    if (fds[2].revents != 0) Accept();
    for (size_t i = 0; i < polled.size() && !m_stop; ++i) {
      if (fds[i + 3].revents == 0) continue;
      auto it = m_connections.find(polled[i]);
      if (it == m_connections.end()) continue;
      Connection& connection = it->second;
      bool keep = true;
      if (connection.awaiting) {
        keep = false;  // the peer has gone; a late answer is dropped
      } else if (!connection.output.empty()) {
        keep = Flush(connection) && (!connection.output.empty() || Serve(it->first, connection));
      } else {
        const IoResult received = connection.reader.Receive(connection.fd.Get());
        keep = (received == IoResult::Done || received == IoResult::TimedOut) && Serve(it->first, connection);
      }
      if (!keep) Close(it);
    }
    CloseExpired();
  }
  // The last replies still go out, as a device answers the request it took before it goes.
  const Deadline flushUntil = Deadline::After(kFinalFlushTime);
  for (auto& [id, connection] : m_connections) {
    if (!connection.output.empty()) {
      WriteFull(connection.fd.Get(), connection.output.data(), connection.output.size(), flushUntil);
    }
  }
  while (!m_connections.empty()) Close(m_connections.begin());
  return End::kStopped;
}

void FrameServer::Accept() {
  for (;;) {
    UniqueFd fd(::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.Valid()) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
        Log("out of descriptors; accepting again shortly");
        m_acceptPausedUntil = Deadline::After(kAcceptPause);
      }
      return;  // EAGAIN: all taken; other errors concern that one connection only
    }
    const int64_t uid = PeerUid(fd.Get());
    if (uid != static_cast<int64_t>(m_options.allowedUid)) {
      if (!m_options.refusal.empty()) {
        [[maybe_unused]] const ssize_t sent =
            ::send(fd.Get(), m_options.refusal.data(), m_options.refusal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      Log("refused a connection from user " + std::to_string(uid));
      continue;
    }
    if (!Admit()) continue;
    const ConnectionId id = m_nextId++;
    if (!m_handler.Opened(id)) continue;
    Connection connection{std::move(fd),    FrameReader(m_options.maxFrame), {}, false, false,
                          Deadline::Never()};
    Rest(m_connections.emplace(id, std::move(connection)).first->second);
  }
}

bool FrameServer::Admit() {
  if (m_connections.size() < m_options.maxConnections) return true;
  // Only a connection that owes the server a request (or has not taken its reply) gives way; an idle
  // one may be a handle held open, and one waiting for its answer is being served.
  auto slowest = m_connections.end();
  for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
    if (!it->second.timed) continue;
    if (slowest == m_connections.end() || it->second.deadline < slowest->second.deadline) slowest = it;
  }
  if (slowest == m_connections.end()) {
    Log("too many connections; refused one");
    return false;
  }
  Log("too many connections; closed the one slowest with its request");
  Close(slowest);
  return true;
}

bool FrameServer::Serve(ConnectionId id, Connection& connection) {
  while (!connection.awaiting && connection.output.empty() && !m_stop) {
    std::span<const uint8_t> frame;
    switch (connection.reader.Front(
        [this](auto bytes, size_t& size) { return m_handler.Measure(bytes, size); }, &frame)) {
      case FrameStatus::kMalformed:
        Log("malformed request frame; connection closed");
        return false;
      case FrameStatus::kNeedMore:
        // The deadline runs from the first byte of a request; the rest of it does not move it.
        if (connection.reader.HasBytes() && !connection.timed) {
          connection.timed = true;
          connection.deadline = Deadline::After(m_options.frameTime);
        }
        return true;
      case FrameStatus::kComplete:
        break;
    }
    std::vector<uint8_t> reply;
    const IFrameHandler::Action action = m_handler.Frame(id, frame, reply);
    connection.reader.Consume(frame.size());
    switch (action) {
      case IFrameHandler::Action::kClose:
        return false;
      case IFrameHandler::Action::kLater:
        connection.awaiting = true;
        connection.timed = false;
        connection.deadline = Deadline::Never();
        return true;
      case IFrameHandler::Action::kReply:
        connection.output = std::move(reply);
        if (!Flush(connection)) return false;
        break;
    }
  }
  return true;
}

bool FrameServer::Flush(Connection& connection) {
  while (!connection.output.empty()) {
    const ssize_t n = ::send(connection.fd.Get(), connection.output.data(), connection.output.size(),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The peer does not take its reply; it gets the same time for that as for a request.
      connection.timed = true;
      connection.deadline = Deadline::After(m_options.frameTime);
      return true;
    }
    if (n <= 0) return false;
    connection.output.erase(connection.output.begin(), connection.output.begin() + n);
  }
  Rest(connection);
  return true;
}

// Between requests: no deadline for a connection that may stay idle, else the next request's.
void FrameServer::Rest(Connection& connection) {
  connection.timed = !m_options.idleConnections;
  connection.deadline = connection.timed ? Deadline::After(m_options.frameTime) : Deadline::Never();
}

void FrameServer::TakeAnswers() {
  std::vector<std::pair<ConnectionId, std::vector<uint8_t>>> answers;
  {
    const std::lock_guard lock(m_answersLock);
    answers.swap(m_answers);
  }
  for (auto& [id, reply] : answers) {
    auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->second.awaiting) continue;
    Connection& connection = it->second;
    connection.awaiting = false;
    connection.output = std::move(reply);
    if (!Flush(connection) || (connection.output.empty() && !Serve(id, connection))) Close(it);
  }
}

void FrameServer::CloseExpired() {
  for (auto it = m_connections.begin(); it != m_connections.end();) {
    auto current = it++;
    if (!current->second.timed || !current->second.deadline.Passed()) continue;
    Log(current->second.output.empty() ? "a request did not arrive whole in time; connection closed"
                                       : "a reply was not taken in time; connection closed");
    Close(current);
  }
}

void FrameServer::Close(std::map<ConnectionId, Connection>::iterator it) {
  const ConnectionId id = it->first;
  m_connections.erase(it);
  m_handler.Closed(id);
}

Deadline FrameServer::Earliest() const {
  Deadline earliest = Deadline::Never();
  for (const auto& [id, connection] : m_connections) {
    if (connection.timed) earliest = earliest.Earlier(connection.deadline);
  }
  return earliest;
}

void FrameServer::Log(const std::string& what) {
  const SteadyTime now = ProcessClock().Now();
  if (m_lastLog != SteadyTime{} && now - m_lastLog < kLogInterval) {
    ++m_quietRefusals;
    return;
  }
  const char* separator = m_options.name.empty() ? "" : ": ";
  if (m_quietRefusals > 0) {
    log::Warning("%s%s%s (and %zu more refusals)", m_options.name.c_str(), separator, what.c_str(),
                 m_quietRefusals);
  } else {
    log::Warning("%s%s%s", m_options.name.c_str(), separator, what.c_str());
  }
  m_lastLog = now;
  m_quietRefusals = 0;
}

}  // namespace j6
