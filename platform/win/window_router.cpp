#include "platform/win/window_router.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <random>
#include <utility>

#include "platform/runtime/runtime_dir.h"
#include "platform/win/message_window.h"

namespace j6::win {

namespace {

void Signal(int eventFd) {
  const uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// The inbox of the calling thread; the thread's windows keep it alive.
thread_local std::weak_ptr<ThreadInbox> t_inbox;

// A send from one thread of this process to a window of another waits on this for its reply.
struct LocalReply {
  std::mutex mutex;
  std::optional<wire::Reply> reply;
  UniqueFd done{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

}  // namespace

QEvent::Type MessageEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type DrainEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

ThreadInbox::ThreadInbox() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ThreadInbox::~ThreadInbox() {
  for (auto& send : m_queue) send.complete({wire::Status::kNoSuchWindow, 0});
}

void ThreadInbox::Push(PendingSend send) {
  const std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(send));
  Signal(m_wake.Get());
}

std::optional<PendingSend> ThreadInbox::Pop() {
  const std::lock_guard lock(m_mutex);
  if (m_queue.empty()) return std::nullopt;
  PendingSend send = std::move(m_queue.front());
  m_queue.pop_front();
  return send;
}

void ThreadInbox::Cancel(WindowHandle window) {
  std::deque<PendingSend> cancelled;
  {
    const std::lock_guard lock(m_mutex);
    auto keep = std::stable_partition(m_queue.begin(), m_queue.end(),
                                      [window](const PendingSend& send) { return send.window != window; });
    std::move(keep, m_queue.end(), std::back_inserter(cancelled));
    m_queue.erase(keep, m_queue.end());
  }
  for (auto& send : cancelled) send.complete({wire::Status::kNoSuchWindow, 0});
}

void ThreadInbox::ClearWake() {
  uint64_t count = 0;
  while (::read(m_wake.Get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

WindowRouter::WindowRouter() : m_nextId(std::random_device()()) {}

WindowRouter& WindowRouter::Instance() {
  // Never destroyed: windows and waiting senders may outlive any order of static destruction.
  static auto* router = new WindowRouter();
  return *router;
}

std::shared_ptr<ThreadInbox> WindowRouter::CurrentInbox(bool create) {
  auto inbox = t_inbox.lock();
  if (!inbox && create) {
    inbox = std::make_shared<ThreadInbox>();
    t_inbox = inbox;
  }
  return inbox;
}

WindowHandle WindowRouter::Register(MessageWindow* window, std::u16string title,
                                    std::shared_ptr<ThreadInbox> inbox) {
  const std::lock_guard serverLock(m_serverMutex);
  WindowHandle handle = 0;
  {
    const std::lock_guard lock(m_mutex);
    if (m_nextId == 0) m_nextId = 1;
    handle = (static_cast<WindowHandle>(::getpid()) << 32) | m_nextId++;
    m_windows.emplace(handle, Entry{window, std::move(title), std::move(inbox)});
  }
  if (!m_server) StartServer();
  return handle;
}

void WindowRouter::StartServer() {
  std::string error;
  auto dir = EnsureRuntimeSubdir(wire::kSocketFolder, &error);
  if (dir) m_server = MessageServer::Start((*dir / std::to_string(::getpid())).string(), *this, &error);
  if (m_server) RemoveStaleSockets();
  if (!m_server) {
    // The windows still work within the process; only other processes cannot reach them.
    qWarning("window messages from other processes are unavailable: %s", error.c_str());
  }
}

void WindowRouter::Unregister(WindowHandle handle) {
  const std::lock_guard serverLock(m_serverMutex);
  std::optional<Entry> removed;
  bool last = false;
  {
    const std::lock_guard lock(m_mutex);
    auto it = m_windows.find(handle);
    if (it != m_windows.end()) {
      removed = std::move(it->second);
      m_windows.erase(it);
    }
    last = m_windows.empty();
  }
  // Stopped outside m_mutex: the server's thread may be waiting for it.
  if (last) m_server.reset();
}

bool WindowRouter::PostLocal(WindowHandle handle, uint32_t msg, uint64_t wParam, int64_t lParam) {
  const std::lock_guard lock(m_mutex);
  auto it = m_windows.find(handle);
  if (it == m_windows.end()) return false;
  // Under the lock, so the window cannot be destroyed in between; its destructor drops the event.
  QCoreApplication::postEvent(it->second.window, new MessageEvent(msg, wParam, lParam));
  return true;
}

std::optional<int64_t> WindowRouter::SendLocal(WindowHandle handle, uint32_t msg, uint64_t wParam,
                                               int64_t lParam) {
  MessageWindow* sameThread = nullptr;
  {
    const std::lock_guard lock(m_mutex);
    auto it = m_windows.find(handle);
    if (it == m_windows.end()) return std::nullopt;
    if (it->second.window->thread() == QThread::currentThread()) sameThread = it->second.window;
  }
  // Only this thread can destroy a window of this thread, so it is still there.
  if (sameThread != nullptr) return sameThread->Deliver(msg, wParam, lParam);

  auto state = std::make_shared<LocalReply>();
  if (!state->done.Valid()) return std::nullopt;
  Enqueue({handle, msg, wParam, lParam, [state](wire::Reply reply) {
             const std::lock_guard lock(state->mutex);
             state->reply = reply;
             Signal(state->done.Get());
           }});
  if (!WaitServing(state->done.Get())) return std::nullopt;
  const std::lock_guard lock(state->mutex);
  if (!state->reply || state->reply->status != wire::Status::kDone) return std::nullopt;
  return state->reply->result;
}

WindowHandle WindowRouter::FindLocal(std::u16string_view title) {
  const std::lock_guard lock(m_mutex);
  for (const auto& [handle, entry] : m_windows) {
    if (entry.title == title) return handle;
  }
  return 0;
}

void WindowRouter::Enqueue(PendingSend send) {
  std::unique_lock lock(m_mutex);
  auto it = m_windows.find(send.window);
  if (it == m_windows.end()) {
    lock.unlock();
    send.complete({wire::Status::kNoSuchWindow, 0});
    return;
  }
  MessageWindow* window = it->second.window;
  it->second.inbox->Push(std::move(send));
  // Sent messages go before posted ones, as the thread would take them first.
  QCoreApplication::postEvent(window, new QEvent(DrainEventType()), Qt::HighEventPriority);
}

MessageWindow* WindowRouter::WindowOfThisThread(WindowHandle handle) {
  const std::lock_guard lock(m_mutex);
  auto it = m_windows.find(handle);
  if (it == m_windows.end() || it->second.window->thread() != QThread::currentThread()) return nullptr;
  return it->second.window;
}

void WindowRouter::Drain(ThreadInbox& inbox) {
  inbox.ClearWake();
  // One at a time: a handler may wait in a send of its own and drain this inbox further meanwhile.
  while (auto send = inbox.Pop()) {
    MessageWindow* window = WindowOfThisThread(send->window);
    if (window == nullptr) {
      send->complete({wire::Status::kNoSuchWindow, 0});
      continue;
    }
    const int64_t result = window->Deliver(send->msg, send->wParam, send->lParam);
    send->complete({wire::Status::kDone, result});
  }
}

bool WindowRouter::WaitServing(int fd) {
  const auto inbox = CurrentInbox(false);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {inbox ? inbox->WakeFd() : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[0].revents != 0) return true;
    if (fds[1].revents != 0) Drain(*inbox);
  }
}

wire::Reply WindowRouter::Post(const wire::Request& request) {
  const bool posted = PostLocal(request.hwnd, request.msg, request.wParam, request.lParam);
  return {posted ? wire::Status::kDone : wire::Status::kNoSuchWindow, 0};
}

wire::Reply WindowRouter::Find(std::u16string_view title) {
  const WindowHandle handle = FindLocal(title);
  return {handle != 0 ? wire::Status::kDone : wire::Status::kNoSuchWindow, static_cast<int64_t>(handle)};
}

void WindowRouter::Send(const wire::Request& request, std::function<void(wire::Reply)> complete) {
  Enqueue({request.hwnd, request.msg, request.wParam, request.lParam, std::move(complete)});
}

}  // namespace j6::win
