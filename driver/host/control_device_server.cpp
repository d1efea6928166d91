#include "driver/host/control_device_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/host/control_request_reader.h"
#include "driver/wdm/io_requests.h"

namespace j6::host {
namespace {

// The socket name of a link: its name in lower case, as user mode may spell it in any case.
std::string SocketName(std::string_view linkName) {
  std::string name;
  for (const char c : linkName) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool other = (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!lower && !upper && !other) return {};
    name.push_back(upper ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return name;
}

enum class Wake { kReadable, kStop, kError };

// Waits until fd is readable or stop signals.
Wake WaitReadable(int fd, int stop) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wake::kError;
    if (fds[1].revents != 0) return Wake::kStop;
    if (fds[0].revents != 0) return Wake::kReadable;
  }
}

// Binds the link's socket, replacing one left behind by a process that has ended. Invalid when another
// live process serves it (errno EADDRINUSE) or binding fails otherwise.
UniqueFd ListenReplacingStale(const std::filesystem::path& path) {
  UniqueFd fd = ListenUnixSocket(path.string());
  if (fd.Valid() || errno != EADDRINUSE) return fd;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
    errno = EADDRINUSE;
    return UniqueFd();
  }
  // Only a refusal shows that nobody serves it; a host that is not accepting just now still does.
  if (ConnectUnixSocket(path.string(), std::chrono::milliseconds(0)).Valid() ||
      (errno != ECONNREFUSED && errno != ENOENT)) {
    errno = EADDRINUSE;
    return UniqueFd();
  }
  std::fprintf(stderr, "zokeyd: replacing %s, left behind by a process that ended\n", path.c_str());
  ::unlink(path.c_str());
  return ListenUnixSocket(path.string());
}

}  // namespace

CControlDeviceServer::CControlDeviceServer(std::filesystem::path runtimeDir,
                                           ControlDeviceServerOptions options)
    : m_runtimeDir(std::move(runtimeDir)), m_options(options) {}

CControlDeviceServer::~CControlDeviceServer() {
  CloseAll();
  std::lock_guard guard(m_lock);
  for (auto& [name, link] : m_links) ::unlink(link->path.c_str());
}

NTSTATUS CControlDeviceServer::LinkCreated(std::string_view name, wdm::DEVICE_OBJECT* device) {
  const std::string socketName = SocketName(name);
  if (socketName.empty()) return STATUS_OBJECT_NAME_INVALID;
  auto link = std::make_unique<Link>();
  link->path = m_runtimeDir / socketName;
  link->device = device;
  link->listenFd = ListenReplacingStale(link->path);
  if (!link->listenFd.Valid()) {
    const int error = errno;
    std::fprintf(stderr, "zokeyd: cannot serve %s: %s\n", link->path.c_str(),
                 error == EADDRINUSE ? "another driver host serves it" : std::strerror(error));
    return error == EADDRINUSE ? STATUS_OBJECT_NAME_COLLISION : STATUS_UNSUCCESSFUL;
  }
  link->stop = UniqueFd(::eventfd(0, EFD_CLOEXEC));
  if (!link->stop.Valid()) {
    ::unlink(link->path.c_str());
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  Link& served = *link;
  {
    std::lock_guard guard(m_lock);
    if (m_links.count(socketName) != 0) {
      // Unreachable while the object manager refuses duplicate links; kept from clobbering a live one.
      return STATUS_OBJECT_NAME_COLLISION;
    }
    m_links.emplace(socketName, std::move(link));
  }
  served.acceptor = std::thread([this, &served] { Accept(served); });
  return STATUS_SUCCESS;
}

void CControlDeviceServer::LinkDeleted(std::string_view name) {
  std::unique_ptr<Link> link;
  {
    std::lock_guard guard(m_lock);
    auto it = m_links.find(SocketName(name));
    if (it == m_links.end()) return;
    link = std::move(it->second);
    m_links.erase(it);
  }
  StopLink(*link);
  ::unlink(link->path.c_str());
}

void CControlDeviceServer::CloseAll() {
  std::vector<Link*> links;
  {
    std::lock_guard guard(m_lock);
    for (auto& [name, link] : m_links) links.push_back(link.get());
  }
  for (Link* link : links) StopLink(*link);
}

void CControlDeviceServer::StopLink(Link& link) {
  {
    std::lock_guard guard(link.lock);
    if (link.stopped) return;
    link.stopped = true;
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(link.stop.Get(), &one, sizeof one);
  if (link.acceptor.joinable()) link.acceptor.join();
  link.listenFd.Reset();
  // The acceptor has ended, so the list no longer changes.
  for (Connection& connection : link.connections) {
    if (connection.thread.joinable()) connection.thread.join();
  }
  link.connections.clear();
}

void CControlDeviceServer::Accept(Link& link) {
  for (;;) {
    const Wake wake = WaitReadable(link.listenFd.Get(), link.stop.Get());
    if (wake == Wake::kStop) return;
    if (wake == Wake::kError) {
      std::perror("zokeyd: poll");
      return;
    }
    UniqueFd fd(::accept4(link.listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd.Valid()) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // out of descriptors: let some close
      }
      continue;
    }
    if (PeerUid(fd.Get()) != static_cast<int64_t>(m_options.allowedUid)) continue;  // closes it

    // Finished connections are joined here, so their count is what is really open.
    for (auto it = link.connections.begin(); it != link.connections.end();) {
      if (it->finished) {
        it->thread.join();
        it = link.connections.erase(it);
      } else {
        ++it;
      }
    }
    if (link.connections.size() >= m_options.maxConnections) continue;
    Connection& connection = link.connections.emplace_back();
    connection.fd = std::move(fd);
    connection.thread = std::thread([this, &link, &connection] { Serve(link, connection); });
  }
}

void CControlDeviceServer::Serve(Link& link, Connection& connection) {
  const int fd = connection.fd.Get();
  NTSTATUS opened;
  {
    std::lock_guard guard(m_driverLock);
    opened = wdm::IoSendCreate(link.device);
  }
  if (NT_SUCCESS(opened)) {
    ControlRequestReader reader;
    std::vector<uint8_t> buffer(devio::wire::kRequestHeaderSize + devio::wire::kMaxBufferLength);
    bool open = true;
    while (open && WaitReadable(fd, link.stop.Get()) == Wake::kReadable) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::span<const uint8_t> data(buffer.data(), static_cast<size_t>(n));
      while (open && !data.empty()) {
        data = data.subspan(reader.Feed(data));
        if (reader.GetStatus() == ControlRequestReader::Status::Malformed) open = false;
        if (reader.GetStatus() != ControlRequestReader::Status::Ready) continue;
        open = Answer(link, fd, reader.Header(), reader.Input());
        reader.Next();
      }
    }
    std::lock_guard guard(m_driverLock);
    wdm::IoSendClose(link.device);
  }
  ::shutdown(fd, SHUT_RDWR);
  connection.finished = true;
}

bool CControlDeviceServer::Answer(Link& link, int fd, const devio::wire::RequestHeader& request,
                                  std::span<const uint8_t> input) {
  std::vector<uint8_t> reply(devio::wire::kReplyHeaderSize + request.outLength);
  devio::wire::ReplyHeader header;
  {
    std::lock_guard guard(m_driverLock);
    header.status = wdm::IoSendDeviceControl(link.device, request.code, input.data(), request.inLength,
                                             reply.data() + devio::wire::kReplyHeaderSize, request.outLength,
                                             &header.bytesReturned);
  }
  devio::wire::EncodeReplyHeader(header, reply.data());
  reply.resize(devio::wire::kReplyHeaderSize + header.bytesReturned);
  return WriteFull(fd, reply.data(), reply.size(), m_options.replyTimeout) == IoResult::Done;
}

}  // namespace j6::host
