// The process's side of the window-message bus: which windows live here and on which thread, the queues
// of sent messages waiting for each thread, and the socket server that lets other processes reach them.
// Internal to platform/win.
#pragma once

#include <QEvent>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/unix_socket.h"
#include "platform/win/message_server.h"
#include "platform/win/window_messages.h"

namespace j6 {
class MessageWindow;
}

namespace j6::win {

// Removes the sockets that processes which have ended left in the folder (a process killed before it
// could remove its own); run when this process starts serving.
void RemoveStaleSockets();

// A sent message waiting for its window's thread.
struct PendingSend {
  WindowHandle window = 0;
  uint32_t msg = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  std::function<void(wire::Reply)> complete;
};

// The sent messages for the windows of one thread. Its event file descriptor wakes the thread both from
// its event loop (through a posted event) and from the wait of a send of its own.
class ThreadInbox {
 public:
  ThreadInbox();
  // Sends still waiting are answered "no such window" so no sender waits for ever.
  ~ThreadInbox();
  ThreadInbox(const ThreadInbox&) = delete;
  ThreadInbox& operator=(const ThreadInbox&) = delete;

  void Push(PendingSend send);
  std::optional<PendingSend> Pop();
  // Answers "no such window" to the sends still waiting for a window that is going away.
  void Cancel(WindowHandle window);
  int WakeFd() const { return m_wake.Get(); }
  void ClearWake();

 private:
  std::mutex m_mutex;
  std::deque<PendingSend> m_queue;
  UniqueFd m_wake;
};

// The Qt events a window receives from the bus.
QEvent::Type MessageEventType();  // a posted or sent message
QEvent::Type DrainEventType();    // sends are waiting in the thread's inbox

class MessageEvent final : public QEvent {
 public:
  MessageEvent(uint32_t msg, uint64_t wParam, int64_t lParam)
      : QEvent(MessageEventType()), msg(msg), wParam(wParam), lParam(lParam) {}
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
  int64_t result = 0;
};

class WindowRouter final : public IRequestSink {
 public:
  static WindowRouter& Instance();

  // The calling thread's inbox, made when create is set and the thread has none.
  static std::shared_ptr<ThreadInbox> CurrentInbox(bool create);

  WindowHandle Register(MessageWindow* window, std::u16string title, std::shared_ptr<ThreadInbox> inbox);
  void Unregister(WindowHandle handle);

  bool PostLocal(WindowHandle handle, uint32_t msg, uint64_t wParam, int64_t lParam);
  std::optional<int64_t> SendLocal(WindowHandle handle, uint32_t msg, uint64_t wParam, int64_t lParam);
  WindowHandle FindLocal(std::u16string_view title);

  // Runs the sends waiting in the calling thread's inbox.
  void Drain(ThreadInbox& inbox);
  // Waits until fd is readable or closed, running the calling thread's waiting sends meanwhile.
  bool WaitServing(int fd);

  wire::Reply Post(const wire::Request& request) override;
  wire::Reply Find(std::u16string_view title) override;
  void Send(const wire::Request& request, std::function<void(wire::Reply)> complete) override;

 private:
  WindowRouter();

  struct Entry {
    MessageWindow* window;
    std::u16string title;
    std::shared_ptr<ThreadInbox> inbox;
  };

  // Hands a send to the window's thread; complete runs there, or at once when the window is unknown.
  void Enqueue(PendingSend send);
  MessageWindow* WindowOfThisThread(WindowHandle handle);
  void StartServer();

  std::mutex m_mutex;  // guards m_windows and m_nextId
  std::map<WindowHandle, Entry> m_windows;
  // Starts at a random number, so a handle kept from an ended process does not name a window of a later
  // process that got the same id.
  uint32_t m_nextId = 0;
  // Start and stop of the server, which runs while the process has windows. Never held by the server's
  // thread, which takes only m_mutex.
  std::mutex m_serverMutex;
  std::unique_ptr<MessageServer> m_server;
};

}  // namespace j6::win
