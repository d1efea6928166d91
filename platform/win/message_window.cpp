#include "platform/win/message_window.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <utility>

#include "platform/win/window_router.h"

namespace j6 {

MessageWindow::MessageWindow(std::u16string title, MessageHandler handler, QObject* parent)
    : QObject(parent),
      m_title(std::move(title)),
      m_handler(std::make_shared<const MessageHandler>(std::move(handler))),
      m_inbox(win::WindowRouter::CurrentInbox(true)) {
  if (m_title.size() > win::wire::kMaxTitleUnits) m_title.resize(win::wire::kMaxTitleUnits);
  m_handle = win::WindowRouter::Instance().Register(this, m_title, m_inbox);
}

MessageWindow::~MessageWindow() {
  win::WindowRouter::Instance().Unregister(m_handle);
  m_inbox->Cancel(m_handle);
}

bool MessageWindow::SetTimer(uint64_t timerId, std::chrono::milliseconds interval) {
  KillTimer(timerId);
  const int qtId = startTimer(interval, Qt::PreciseTimer);
  if (qtId == 0) return false;
  m_timers[timerId] = qtId;
  return true;
}

bool MessageWindow::KillTimer(uint64_t timerId) {
  auto it = m_timers.find(timerId);
  if (it == m_timers.end()) return false;
  killTimer(it->second);
  m_timers.erase(it);
  return true;
}

int64_t MessageWindow::Deliver(uint32_t msg, uint64_t wParam, int64_t lParam) {
  win::MessageEvent event(msg, wParam, lParam);
  QCoreApplication::sendEvent(this, &event);
  return event.result;
}

bool MessageWindow::event(QEvent* event) {
  if (event->type() == win::MessageEventType()) {
    auto* message = static_cast<win::MessageEvent*>(event);
    // A copy, so the handler lives on even if it ends this window.
    const auto handler = m_handler;
    message->result = (*handler)(message->msg, message->wParam, message->lParam);
    return true;
  }
  if (event->type() == win::DrainEventType()) {
    const auto inbox = m_inbox;
    win::WindowRouter::Instance().Drain(*inbox);
    return true;
  }
  return QObject::event(event);
}

void MessageWindow::timerEvent(QTimerEvent* event) {
  for (const auto& [timerId, qtId] : m_timers) {
    if (qtId == event->timerId()) {
      const uint64_t id = timerId;  // the handler may change m_timers
      Deliver(kWmTimer, id, 0);
      return;
    }
  }
}

}  // namespace j6
