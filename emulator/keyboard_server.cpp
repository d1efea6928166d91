#include "emulator/keyboard_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace j6::emulator {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr auto kFinalFlushTime = std::chrono::milliseconds(500);

}  // namespace

KeyboardServer::KeyboardServer(VirtualKeyboard& keyboard, int listenFd, ServerOptions options)
    : m_keyboard(keyboard), m_listenFd(listenFd), m_options(options) {}

KeyboardServer::End KeyboardServer::Run(int stopFd) {
  // Accept takes every waiting connection and must then return rather than wait for another.
  const int flags = ::fcntl(m_listenFd, F_GETFL);
  if (flags < 0 || ::fcntl(m_listenFd, F_SETFL, flags | O_NONBLOCK) != 0) {
    std::perror("j6-keyboard: listening socket");
    return End::Failed;
  }
  auto unplugDue = [&] { return m_options.unplugAfter >= 0 && m_handled >= m_options.unplugAfter; };
  while (!unplugDue()) {
    std::vector<pollfd> fds;
    fds.push_back({stopFd, POLLIN, 0});  // poll ignores a negative descriptor
    fds.push_back({m_listenFd, POLLIN, 0});
    for (auto& [fd, client] : m_clients) {
      // A client that does not take its replies is not read from until it does.
      fds.push_back({fd, static_cast<short>(client.pending.empty() ? POLLIN : POLLOUT), 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("j6-keyboard: poll");
      return End::Failed;
    }
    if (fds[0].revents != 0) return End::Stopped;
    if (fds[1].revents != 0) Accept();
    for (size_t i = 2; i < fds.size() && !unplugDue(); ++i) {
      if (fds[i].revents == 0) continue;
      Client& client = m_clients.at(fds[i].fd);
      const bool keep = client.pending.empty() ? ReadFrom(client) : Flush(client);
      if (!keep) m_clients.erase(fds[i].fd);
    }
  }
  // The last request's reply still goes out before the keyboard disappears.
  for (auto& [fd, client] : m_clients) {
    if (!client.pending.empty()) WriteFull(fd, client.pending.data(), client.pending.size(), kFinalFlushTime);
  }
  m_clients.clear();
  return End::UnplugAfter;
}

void KeyboardServer::Accept() {
  for (;;) {
    UniqueFd fd(::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.Valid()) return;  // EAGAIN: all taken; other errors concern that one connection only
    const int64_t uid = PeerUid(fd.Get());
    if (uid != static_cast<int64_t>(m_options.allowedUid)) {
      std::fprintf(stderr, "j6-keyboard: refused a connection from user %lld\n", static_cast<long long>(uid));
      continue;
    }
    if (m_clients.size() >= m_options.maxClients) {
      std::fprintf(stderr, "j6-keyboard: too many connections; refused one\n");
      continue;
    }
    const int key = fd.Get();
    m_clients[key].fd = std::move(fd);
  }
}

bool KeyboardServer::ReadFrom(Client& client) {
  uint8_t buffer[kReadChunk];
  const ssize_t n = ::recv(client.fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return false;  // the client went away, perhaps in the middle of a request
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  std::span<const uint8_t> input(buffer, static_cast<size_t>(n));
  while (!input.empty()) {
    input = input.subspan(client.reader.Feed(input));
    switch (client.reader.GetStatus()) {
      case RequestReader::Status::Malformed:
        std::fprintf(stderr, "j6-keyboard: malformed request frame; connection closed\n");
        return false;
      case RequestReader::Status::Ready:
        Answer(client);
        client.reader.Next();
        if (m_options.unplugAfter >= 0 && m_handled >= m_options.unplugAfter) return true;
        break;
      case RequestReader::Status::NeedMore:
        break;
    }
  }
  return client.pending.empty() || Flush(client);
}

void KeyboardServer::Answer(Client& client) {
  ++m_handled;
  // The latency models the bus: the answer is due that long after the request arrived, whatever the
  // handling itself took, as a device answers within its frames while it works.
  const auto due = std::chrono::steady_clock::now() + m_options.latency;
  if (m_options.neverAnswer) {
    std::this_thread::sleep_until(due);
    return;
  }

  const usb::ControlSetup& setup = client.reader.Setup();
  UsbReply reply;
  const bool vendor = (setup.requestType & 0x60) == usb::kTypeVendor;
  if (vendor && setup.request == m_options.stallRequest) {
    reply.status = usb::kUsbErrorPipe;
  } else {
    reply = m_keyboard.Handle(setup, client.reader.Data());
  }

  if (m_options.latency.count() > 0) std::this_thread::sleep_until(due);

  uint8_t header[usb::wire::kReplyHeaderSize];
  usb::wire::EncodeReplyHeader({reply.status, reply.actualLength}, header);
  client.pending.insert(client.pending.end(), header, header + sizeof header);
  if (usb::wire::IsDeviceToHost(setup) && reply.status == usb::kUsbSuccess) {
    client.pending.insert(client.pending.end(), reply.data.begin(), reply.data.end());
  }
}

bool KeyboardServer::Flush(Client& client) {
  while (!client.pending.empty()) {
    const ssize_t n =
        ::send(client.fd.Get(), client.pending.data(), client.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    client.pending.erase(client.pending.begin(), client.pending.begin() + n);
  }
  return true;
}

}  // namespace j6::emulator
