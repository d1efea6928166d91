// The window messages the service's task window answers and sends, numbered as the configuration
// application and the system send them, and the titles by which windows find each other.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/program_messages.h"
#include "platform/win/window_messages.h"

namespace j6 {

// System messages the task window handles.
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmDeviceChange = 0x0219;
inline constexpr uint32_t kWmWtsSessionChange = 0x02B1;
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmRButtonDown = 0x0204;

// The tray icon's callback, lParam the mouse message; the messages between the configuration
// application and the service are in program_messages.h.
inline constexpr uint32_t kMsgTrayNotify = 0x600;

// Tray menu commands (low word of WM_COMMAND's wParam).
inline constexpr uint32_t kCmdOpenConfiguration = 0x6000;
inline constexpr uint32_t kCmdExit = 0x6001;

// Timers of the task window.
inline constexpr uint64_t kRetryTimerId = 100;    // opening the control device after an arrival
inline constexpr uint64_t kProfileTimerId = 101;  // foreground program watch

inline constexpr std::string_view kServiceMutexName = "ZOMAKJ6_MUTEX";

}  // namespace j6
