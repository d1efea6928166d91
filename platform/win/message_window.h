// A window that receives messages: a QObject with a handle, a title others can find it by, a handler
// and timers. Programs keep one as a member of whatever class stands for the original window (a hidden
// task window, a dialog) and forward the handler to that class's window procedure.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win/window_messages.h"

namespace j6 {

namespace win {
class ThreadInbox;
}

// Called on the window's thread for every message, posted or sent; the result goes back to the sender.
using MessageHandler = std::function<int64_t(uint32_t msg, uint64_t wParam, int64_t lParam)>;

class MessageWindow final : public QObject {
 public:
  // The window belongs to the calling thread, which must run a Qt event loop to receive posted messages.
  // Titles longer than the 259 units a find can carry are cut to that length.
  MessageWindow(std::u16string title, MessageHandler handler, QObject* parent = nullptr);
  // The handle stops being valid at once; messages still queued for it are dropped, sends waiting for it
  // fail. A handler that wants to end its own window uses deleteLater().
  ~MessageWindow() override;

  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  WindowHandle Handle() const { return m_handle; }
  const std::u16string& Title() const { return m_title; }

  // Delivers kWmTimer with wParam = timerId every interval until KillTimer; setting an id that runs
  // already restarts it with the new interval. Only from the window's own thread.
  bool SetTimer(uint64_t timerId, std::chrono::milliseconds interval);
  bool KillTimer(uint64_t timerId);

  // Runs the handler now as a sent message; only from the window's own thread.
  int64_t Deliver(uint32_t msg, uint64_t wParam, int64_t lParam);

 protected:
  bool event(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  std::u16string m_title;
  std::shared_ptr<const MessageHandler> m_handler;
  std::shared_ptr<win::ThreadInbox> m_inbox;
  std::map<uint64_t, int> m_timers;  // timer id -> Qt's timer id
  WindowHandle m_handle = 0;
};

}  // namespace j6
