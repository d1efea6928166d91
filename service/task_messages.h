// The window messages the service's task window answers and sends, numbered as the configuration
// application and the system send them, and the titles by which windows find each other.
#pragma once

#include <cstdint>
#include <string_view>

namespace j6 {

// System messages the task window handles.
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmDeviceChange = 0x0219;
inline constexpr uint32_t kWmWtsSessionChange = 0x02B1;
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmRButtonDown = 0x0204;

// Between the configuration application and the service.
inline constexpr uint32_t kMsgTrayNotify = 0x600;            // tray icon callback, lParam the mouse message
inline constexpr uint32_t kMsgApplySettings = 0x601;         // lParam 1: without the progress window
inline constexpr uint32_t kMsgRegisterConfigWindow = 0x602;  // wParam the configuration window
inline constexpr uint32_t kMsgProfileSwitched = 0x610;       // lParam the new profile index
inline constexpr uint32_t kMsgSetRate = 0x613;               // wParam the report-rate code 1, 2 or 8
inline constexpr uint32_t kMsgAssignmentReset = 0x614;       // wParam the task window, lParam the key code
inline constexpr uint32_t kMsgRestoreFactory = 0x653;
// Ours, beside the protocol above: another program (j6ctl) asks for the switch the profile watch makes.
// lParam the profile index 0..6: it is loaded into the stored settings and made the selected one, 0x610
// tells the configuration window, and the settings are applied without the progress window. Returns 1, or
// 0 with nothing changed when the index is out of range or the profile cannot be read.
inline constexpr uint32_t kMsgSwitchProfile = 0x620;

inline constexpr int64_t kApplyWithoutProgress = 1;

// Tray menu commands (low word of WM_COMMAND's wParam).
inline constexpr uint32_t kCmdOpenConfiguration = 0x6000;
inline constexpr uint32_t kCmdExit = 0x6001;

// Timers of the task window.
inline constexpr uint64_t kRetryTimerId = 100;    // opening the control device after an arrival
inline constexpr uint64_t kProfileTimerId = 101;  // foreground program watch

inline constexpr std::u16string_view kTaskWindowTitle = u"ZomakJ6_Setting";
inline constexpr std::u16string_view kProgressWindowTitle = u"J6_Progressbar";
inline constexpr std::u16string_view kCombWarnWindowTitle = u"CCombWarnDlg";
inline constexpr std::string_view kServiceMutexName = "ZOMAKJ6_MUTEX";

}  // namespace j6
