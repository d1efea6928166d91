#include "platform/win/message_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/unix_socket.h"

namespace j6::win {

namespace {

using Clock = std::chrono::steady_clock;

// Our own clients open one connection per call; these bounds only keep a faulty peer from holding the
// server's resources.
constexpr size_t kMaxConnections = 32;
constexpr auto kIdleLimit = std::chrono::seconds(10);

void Signal(int eventFd) {
  const uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void ClearSignal(int eventFd) {
  uint64_t count = 0;
  while (::read(eventFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

// Replies of finished sends, handed from the handlers' thread to the server's. Shared with every
// completion callback, so a late callback after the server stopped touches nothing freed.
struct Completions {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, wire::Reply>> done;
  bool stopped = false;
  UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

  void Push(uint64_t connection, wire::Reply reply) {
    const std::lock_guard lock(mutex);
    if (stopped) return;
    done.emplace_back(connection, reply);
    Signal(wake.Get());
  }
};

struct Connection {
  UniqueFd fd;
  std::vector<uint8_t> buffer;
  bool pending = false;  // a send waits for its handler; nothing more is read until it is answered
  Clock::time_point lastActivity;
};

bool SendReply(int fd, const wire::Reply& reply) {
  uint8_t bytes[wire::kReplySize];
  wire::EncodeReply(reply, bytes);
  // The peer reads each reply before asking again, so 16 bytes always fit; a peer that does not is dropped.
  const ssize_t n = ::send(fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
  return n == static_cast<ssize_t>(sizeof bytes);
}

}  // namespace

struct MessageServer::Impl {
  Impl(IRequestSink& requestSink, std::string socketPath)
      : sink(requestSink), path(std::move(socketPath)), completions(std::make_shared<Completions>()) {}

  void Run();
  void Accept();
  bool Read(Connection& connection);
  bool Serve(uint64_t id, Connection& connection);
  void FinishSends();
  int PollTimeoutMs() const;
  void CloseIdle();

  IRequestSink& sink;
  std::string path;
  dev_t boundDevice = 0;
  ino_t boundInode = 0;
  UniqueFd listener;
  std::shared_ptr<Completions> completions;
  std::map<uint64_t, Connection> connections;
  uint64_t nextId = 1;
  std::thread thread;
};

std::unique_ptr<MessageServer> MessageServer::Start(const std::string& socketPath, IRequestSink& sink,
                                                    std::string* error) {
  auto impl = std::make_unique<Impl>(sink, socketPath);
  if (!impl->completions->wake.Valid()) {
    if (error != nullptr) *error = "eventfd: " + std::generic_category().message(errno);
    return nullptr;
  }
  // The file is named after this process, so one that exists was left by a dead process of the same id.
  ::unlink(socketPath.c_str());
  impl->listener = ListenUnixSocket(socketPath, 64);
  struct stat st {};
  // Non-blocking, so the accept loop ends when the backlog is empty.
  if (!impl->listener.Valid() || ::fcntl(impl->listener.Get(), F_SETFL, O_NONBLOCK) != 0 ||
      ::stat(socketPath.c_str(), &st) != 0) {
    if (error != nullptr) *error = socketPath + ": " + std::generic_category().message(errno);
    return nullptr;
  }
  impl->boundDevice = st.st_dev;
  impl->boundInode = st.st_ino;
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<MessageServer>(new MessageServer(std::move(impl)));
}

MessageServer::MessageServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

MessageServer::~MessageServer() {
  {
    const std::lock_guard lock(m_impl->completions->mutex);
    m_impl->completions->stopped = true;
    Signal(m_impl->completions->wake.Get());
  }
  m_impl->thread.join();
  // A later server of a process with the same id may already have replaced the file; leave that one.
  struct stat st {};
  if (::stat(m_impl->path.c_str(), &st) == 0 && st.st_dev == m_impl->boundDevice &&
      st.st_ino == m_impl->boundInode) {
    ::unlink(m_impl->path.c_str());
  }
}

void MessageServer::Impl::Run() {
  std::vector<pollfd> fds;
  std::vector<uint64_t> polled;
  for (;;) {
    fds.clear();
    polled.clear();
    fds.push_back({completions->wake.Get(), POLLIN, 0});
    fds.push_back({listener.Get(), POLLIN, 0});
    for (const auto& [id, connection] : connections) {
      if (connection.pending) continue;
      fds.push_back({connection.fd.Get(), POLLIN, 0});
      polled.push_back(id);
    }
    if (::poll(fds.data(), fds.size(), PollTimeoutMs()) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      ClearSignal(completions->wake.Get());
      {
        const std::lock_guard lock(completions->mutex);
        if (completions->stopped) return;
      }
      FinishSends();
    }
    if (fds[1].revents != 0) Accept();
    for (size_t i = 0; i < polled.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      auto it = connections.find(polled[i]);
      if (it == connections.end()) continue;
      if (!Read(it->second) || !Serve(it->first, it->second)) connections.erase(it);
    }
    CloseIdle();
  }
}

void MessageServer::Impl::Accept() {
  for (;;) {
    UniqueFd fd(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.Valid()) return;
    if (!PeerIsSameUser(fd.Get())) {
      SendReply(fd.Get(), {wire::Status::kRefused, 0});
      continue;
    }
    if (connections.size() >= kMaxConnections) continue;
    Connection connection;
    connection.fd = std::move(fd);
    connection.lastActivity = Clock::now();
    connections.emplace(nextId++, std::move(connection));
  }
}

bool MessageServer::Impl::Read(Connection& connection) {
  // Complete requests are taken out as soon as they arrive, so the buffer never needs more than one.
  const size_t room = wire::kMaxRequestSize - connection.buffer.size();
  const size_t before = connection.buffer.size();
  connection.buffer.resize(before + room);
  const ssize_t n = ::recv(connection.fd.Get(), connection.buffer.data() + before, room, MSG_DONTWAIT);
  connection.buffer.resize(before + (n > 0 ? static_cast<size_t>(n) : 0));
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  connection.lastActivity = Clock::now();
  return true;
}

bool MessageServer::Impl::Serve(uint64_t id, Connection& connection) {
  while (!connection.pending) {
    wire::Request request;
    size_t used = 0;
    switch (wire::ParseRequest(connection.buffer.data(), connection.buffer.size(), request, &used)) {
      case wire::ParseResult::kNeedMore:
        return true;
      case wire::ParseResult::kMalformed:
        return false;
      case wire::ParseResult::kComplete:
        break;
    }
    connection.buffer.erase(connection.buffer.begin(),
                            connection.buffer.begin() + static_cast<std::ptrdiff_t>(used));
    switch (request.kind) {
      case wire::Kind::kPost:
        if (!SendReply(connection.fd.Get(), sink.Post(request))) return false;
        break;
      case wire::Kind::kFind:
        if (!SendReply(connection.fd.Get(), sink.Find(request.title))) return false;
        break;
      case wire::Kind::kSend:
        connection.pending = true;
        sink.Send(request,
                  [completions = completions, id](wire::Reply reply) { completions->Push(id, reply); });
        break;
    }
  }
  return true;
}

void MessageServer::Impl::FinishSends() {
  std::vector<std::pair<uint64_t, wire::Reply>> done;
  {
    const std::lock_guard lock(completions->mutex);
    done.swap(completions->done);
  }
  for (const auto& [id, reply] : done) {
    auto it = connections.find(id);
    if (it == connections.end()) continue;
    Connection& connection = it->second;
    connection.pending = false;
    connection.lastActivity = Clock::now();
    if (!SendReply(connection.fd.Get(), reply) || !Serve(id, connection)) connections.erase(it);
  }
}

int MessageServer::Impl::PollTimeoutMs() const {
  int timeout = -1;
  const auto now = Clock::now();
  for (const auto& [id, connection] : connections) {
    if (connection.pending) continue;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(connection.lastActivity + kIdleLimit - now);
    const int ms = left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

void MessageServer::Impl::CloseIdle() {
  const auto now = Clock::now();
  std::erase_if(connections, [now](const auto& entry) {
    return !entry.second.pending && now - entry.second.lastActivity >= kIdleLimit;
  });
}

}  // namespace j6::win
