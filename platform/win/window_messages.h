// Window messages between the windows of one process and across the processes of this user. A window
// is a MessageWindow (message_window.h); its handle carries the owning process id in the high half, so a
// message finds its way to the process's socket $RUNTIME/win/<pid> without asking anyone.
//
// Within a process a message is a Qt event: posted to the window's object, or sent and handled before
// the call returns (from another thread the call waits until the window's thread has handled it).
// While a send waits for another thread or process, the calling thread keeps handling the messages that
// others send to its own windows, so two windows that send to each other never deadlock. Posted
// messages wait in the queue as usual.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace j6 {

using WindowHandle = uint64_t;

// The system's messages, by their Windows numbers, that our windows send and handle.
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmCommand = 0x0111;    // wParam: the command in the low word
inline constexpr uint32_t kWmTimer = 0x0113;      // wParam: the timer's id
inline constexpr uint32_t kWmMouseMove = 0x0200;  // wParam: key flags below
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmRButtonDown = 0x0204;
inline constexpr uint32_t kWmDeviceChange = 0x0219;
inline constexpr uint32_t kWmWtsSessionChange = 0x02B1;
// Key flags of a mouse message.
inline constexpr uint64_t kMkLButton = 0x0001;
inline constexpr uint64_t kMkRButton = 0x0002;
inline constexpr uint64_t kMkShift = 0x0004;
inline constexpr uint64_t kMkControl = 0x0008;
inline constexpr uint64_t kMkMButton = 0x0010;

// The process that owns the window.
inline pid_t WindowProcessId(WindowHandle window) {
  return static_cast<pid_t>(window >> 32);
}

// The first window with exactly this title: this process's own windows first, then those of the other
// running processes. 0 when there is none.
WindowHandle FindWindow(std::u16string_view title);

// Queues the message for the window and returns at once; false when the window does not exist.
bool PostMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam);

// Has the window's handler run and returns its result; nothing when the window does not exist, its
// process refused or ended before answering.
std::optional<int64_t> TrySendMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam);

// The same with 0 for a message that could not be delivered, as callers that only want the result expect.
inline int64_t SendMessage(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam) {
  return TrySendMessage(window, msg, wParam, lParam).value_or(0);
}

}  // namespace j6
