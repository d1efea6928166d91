// The messages inside the service: its tray icon's callback and menu commands to the task window, and the
// task window's timers. The system's messages are in platform/win/window_messages.h, those between the
// service and the other programs in platform/win/program_messages.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/program_messages.h"
#include "platform/win/window_messages.h"

namespace j6 {

// The tray icon → the task window; lParam the mouse message (0x0203 double click, 0x0204 right press).
inline constexpr uint32_t kMsgTrayNotify = 0x600;

// Tray menu commands (low word of WM_COMMAND's wParam).
inline constexpr uint32_t kCmdOpenConfiguration = 0x6000;
inline constexpr uint32_t kCmdExit = 0x6001;

// Timers of the task window.
inline constexpr uint64_t kRetryTimerId = 100;    // opening the control device after an arrival
inline constexpr uint64_t kProfileTimerId = 101;  // foreground program watch

inline constexpr std::string_view kServiceMutexName = "ZOMAKJ6_MUTEX";

}  // namespace j6
