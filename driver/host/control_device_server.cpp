#include "driver/host/control_device_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "driver/wdm/dispatcher.h"
#include "driver/wdm/io_requests.h"
#include "driver/wdm/irp.h"
#include "platform/devio/wire.h"
#include "platform/log/log.h"

namespace j6::host {
namespace {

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
  if (ConnectUnixSocket(path.string(), Deadline::Now()).Valid() ||
      (errno != ECONNREFUSED && errno != ENOENT)) {
    errno = EADDRINUSE;
    return UniqueFd();
  }
  log::Warning("replacing %s, left behind by a process that ended", path.c_str());
  ::unlink(path.c_str());
  return ListenUnixSocket(path.string());
}

void Signal(int eventFd) {
  const uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Watches the connection whose request is in the driver: should its peer go away (a killed client),
// the request's transfers are cancelled at once rather than left to run to the bus's time-out, which
// would hold up the next client's request behind them. Only a request still in the driver after a short
// while is watched: a timer, armed and disarmed around each request, wakes the watch, so the many quick
// requests cost two system calls and no thread switch.
class HangupWatch {
 public:
  HangupWatch()
      : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        m_timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
        m_thread([this] { Run(); }) {}
  ~HangupWatch() {
    {
      std::lock_guard guard(m_lock);
      m_stopping = true;
    }
    Signal(m_wake.Get());
    m_thread.join();
  }
  HangupWatch(const HangupWatch&) = delete;
  HangupWatch& operator=(const HangupWatch&) = delete;

  // From the thread that carries the request into the driver, around that.
  void Begin(int connectionFd) {
    {
      std::lock_guard guard(m_lock);
      m_fd = connectionFd;
      m_requestThread = wdm::KeGetCurrentThread();
      ++m_request;
    }
    Arm(kWatchAfter);
  }
  void End() {
    Arm(std::chrono::nanoseconds(0));
    std::lock_guard guard(m_lock);
    m_fd = -1;
  }

 private:
  static constexpr std::chrono::milliseconds kWatchAfter{20};

  void Arm(std::chrono::nanoseconds after) {
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(after.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(after.count() % 1'000'000'000);
    ::timerfd_settime(m_timer.Get(), 0, &when, nullptr);
  }

  void Run() {
    std::unique_lock lock(m_lock);
    uint64_t watched = 0;    // the request whose connection is watched
    uint64_t cancelled = 0;  // the request whose peer went, cancelled until it ends
    while (!m_stopping) {
      const bool inFlight = m_fd >= 0;
      const bool watching = inFlight && watched == m_request && cancelled != m_request;
      const bool cancelling = inFlight && cancelled == m_request;
      const int fd = m_fd;
      lock.unlock();
      pollfd fds[3] = {
          {m_wake.Get(), POLLIN, 0}, {m_timer.Get(), POLLIN, 0}, {watching ? fd : -1, POLLRDHUP, 0}};
      // Once its peer has gone, the request's thread is cancelled again every few milliseconds until the
      // request ends: it may build another transfer after the first was cancelled.
      ::poll(fds, 3, cancelling ? 10 : -1);
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t woken = ::read(m_wake.Get(), &count, sizeof count);
      const bool timed = ::read(m_timer.Get(), &count, sizeof count) > 0;
      lock.lock();
      if (m_fd < 0) continue;
      if (timed) watched = m_request;
      const bool hungUp =
          watching && watched == m_request && (fds[2].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
      if (hungUp) {
        log::Info("a control device client went away during its request; cancelling it");
        cancelled = m_request;
      }
      if (hungUp || cancelling) wdm::IoCancelThreadIo(m_requestThread);
    }
  }

  std::mutex m_lock;
  int m_fd = -1;  // the connection of the request in the driver, or -1
  wdm::KTHREAD* m_requestThread = nullptr;
  uint64_t m_request = 0;
  bool m_stopping = false;
  UniqueFd m_wake;
  UniqueFd m_timer;
  std::thread m_thread;  // last: it starts once everything above exists
};

// One served link: its socket and the frame server that turns its connections into handles and its
// frames into device-control requests.
class CControlDeviceServer::Link final : public IFrameHandler {
 public:
  Link(std::filesystem::path socketPath, wdm::DEVICE_OBJECT* linkedDevice, UniqueFd listener,
       FrameServerOptions options, std::mutex& driverLock)
      : path(std::move(socketPath)),
        m_device(linkedDevice),
        m_listener(std::move(listener)),
        m_driverLock(driverLock),
        m_server(std::make_unique<FrameServer>(m_listener.Get(), std::move(options), *this)) {}

  ~Link() override { Stop(); }

  wdm::DEVICE_OBJECT* Device() const { return m_device; }

  void Start() {
    const std::lock_guard lock(m_stateLock);
    if (m_started || m_stopped) return;
    m_started = true;
    m_thread = std::thread([this] {
      if (m_server->Run() == FrameServer::End::kFailed) log::Error("a control device is no longer served");
    });
  }

  // Ends the serving; the handles still open are closed, after the request in progress.
  void Stop() {
    {
      const std::lock_guard lock(m_stateLock);
      if (m_stopped) return;
      m_stopped = true;
    }
    m_server->Stop();
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
    m_listener.Reset();
  }

  FrameStatus Measure(std::span<const uint8_t> bytes, size_t& size) override {
    devio::wire::Request request;
    return devio::wire::DecodeRequest(bytes, request, size);
  }

  bool Opened(ConnectionId /*connection*/) override {
    const std::lock_guard lock(m_driverLock);
    return NT_SUCCESS(wdm::IoSendCreate(m_device));
  }

  void Closed(ConnectionId /*connection*/) override {
    const std::lock_guard lock(m_driverLock);
    wdm::IoSendClose(m_device);
  }

  Action Frame(ConnectionId connection, std::span<const uint8_t> frame,
               std::vector<uint8_t>& reply) override {
    devio::wire::Request request;
    size_t used = 0;
    if (devio::wire::DecodeRequest(frame, request, used) != FrameStatus::kComplete) return Action::kClose;
    std::vector<uint8_t> output(request.outLength);
    uint32_t bytes = 0;
    NTSTATUS status;
    {
      const std::lock_guard lock(m_driverLock);
      m_hangups.Begin(m_server->ConnectionFd(connection));
      status = wdm::IoSendDeviceControl(m_device, request.code, request.input.data(),
                                        static_cast<uint32_t>(request.input.size()), output.data(),
                                        request.outLength, &bytes);
      m_hangups.End();
    }
    reply = devio::wire::EncodeReply({status, std::span<const uint8_t>(output).first(bytes)});
    return Action::kReply;
  }

  const std::filesystem::path path;

 private:
  wdm::DEVICE_OBJECT* const m_device;
  UniqueFd m_listener;
  std::mutex& m_driverLock;
  std::unique_ptr<FrameServer> m_server;
  HangupWatch m_hangups;
  std::mutex m_stateLock;
  bool m_started = false;
  bool m_stopped = false;
  std::thread m_thread;
};

CControlDeviceServer::CControlDeviceServer(std::filesystem::path runtimeDir,
                                           ControlDeviceServerOptions options)
    : m_runtimeDir(std::move(runtimeDir)), m_options(options) {}

CControlDeviceServer::~CControlDeviceServer() {
  CloseAll();
  std::lock_guard guard(m_lock);
  for (auto& [name, link] : m_links) ::unlink(link->path.c_str());
}

NTSTATUS CControlDeviceServer::LinkCreated(std::string_view name, wdm::DEVICE_OBJECT* device) {
  const std::string socketName = devio::wire::LinkSocketName(name);
  if (socketName.empty()) return STATUS_OBJECT_NAME_INVALID;
  const std::filesystem::path path = m_runtimeDir / socketName;
  UniqueFd listener = ListenReplacingStale(path);
  if (!listener.Valid()) {
    const int error = errno;
    log::Error("cannot serve %s: %s", path.c_str(),
               error == EADDRINUSE ? "another driver host serves it" : std::strerror(error));
    return error == EADDRINUSE ? STATUS_OBJECT_NAME_COLLISION : STATUS_UNSUCCESSFUL;
  }
  FrameServerOptions options;
  options.name = "\\\\.\\" + std::string(name);
  options.maxConnections = m_options.maxConnections;
  options.maxFrame = devio::wire::kMaxRequestSize;
  options.frameTime = m_options.frameTime;
  options.idleConnections = true;  // a handle stays open between requests
  options.allowedUid = m_options.allowedUid;
  auto link = std::make_unique<Link>(path, device, std::move(listener), std::move(options), m_driverLock);
  Link& served = *link;
  {
    std::lock_guard guard(m_lock);
    if (m_links.count(socketName) != 0) {
      // Unreachable while the object manager refuses duplicate links; kept from clobbering a live one.
      link->Stop();
      return STATUS_OBJECT_NAME_COLLISION;
    }
    m_links.emplace(socketName, std::move(link));
  }
  // A device still initialising takes no handles yet; its connections wait in the queue until then.
  if (device == nullptr || (device->Flags & wdm::DO_DEVICE_INITIALIZING) == 0) served.Start();
  return STATUS_SUCCESS;
}

void CControlDeviceServer::DeviceInitialized(wdm::DEVICE_OBJECT* device) {
  std::lock_guard guard(m_lock);
  for (auto& [name, link] : m_links) {
    if (link->Device() == device) link->Start();
  }
}

void CControlDeviceServer::LinkDeleted(std::string_view name) {
  std::unique_ptr<Link> link;
  {
    std::lock_guard guard(m_lock);
    auto it = m_links.find(devio::wire::LinkSocketName(name));
    if (it == m_links.end()) return;
    link = std::move(it->second);
    m_links.erase(it);
  }
  link->Stop();
  ::unlink(link->path.c_str());
}

void CControlDeviceServer::CloseAll() {
  std::vector<Link*> links;
  {
    std::lock_guard guard(m_lock);
    for (auto& [name, link] : m_links) links.push_back(link.get());
  }
  for (Link* link : links) link->Stop();
}

}  // namespace j6::host
