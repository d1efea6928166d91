// The messages the configuration application, the resident service and j6ctl exchange, and the titles by
// which their windows find each other. Every program includes this one header, so the numbers cannot
// drift. The messages inside J6_Config are in config/controls/config_messages.h, those inside the service
// in service/task_messages.h, the system's in window_messages.h.
//
// | number | from → to                                 | wParam                  | lParam                  |
// |--------|-------------------------------------------|-------------------------|-------------------------|
// | 0x601  | J6_Config, j6ctl → task window: apply     | 0                       | 1: without progress     |
// | 0x602  | J6_Config → task window: register         | J6_Config's main window | 0                       |
// | 0x610  | task window → J6_Config: profile switched | 0                       | the new profile index   |
// | 0x613  | J6_Config, j6ctl → task window: rate      | the rate code 1, 2 or 8 | 0                       |
// | 0x614  | task window, key dialog pages → J6_Config | the sender's window     | the code of the key     |
// |        | main window: a key was reset              |                         | that was reset          |
// | 0x620  | j6ctl → task window (sent): switch        | 0                       | the profile index 0..6  |
// | 0x653  | J6_Config, j6ctl → task window: restore   | 0                       | 0                       |
#pragma once

#include <cstdint>
#include <string_view>

namespace j6 {

inline constexpr uint32_t kMsgApplySettings = 0x601;         // lParam 1: without the progress window
inline constexpr uint32_t kMsgRegisterConfigWindow = 0x602;  // wParam the configuration window
inline constexpr uint32_t kMsgProfileSwitched = 0x610;       // lParam the new profile index
inline constexpr uint32_t kMsgSetRate = 0x613;               // wParam the report-rate code 1, 2 or 8
inline constexpr uint32_t kMsgAssignmentReset = 0x614;       // wParam the task window, lParam the key code
inline constexpr uint32_t kMsgRestoreFactory = 0x653;
// Ours, beside the protocol above: another program (j6ctl) asks for the switch the profile watch makes.
// lParam the profile index 0..6: it is loaded into the stored settings and made the selected one, 0x610
// tells the configuration window, and the settings are applied without the progress window. Returns one
// of SwitchResult; only kSwitchApplied means that the selection is stored and the apply ran.
inline constexpr uint32_t kMsgSwitchProfile = 0x620;

enum SwitchResult : int64_t {
  kSwitchNotLoaded = 0,  // the index is out of range or the profile cannot be read: nothing changed
  kSwitchApplied = 1,    // stored and applied
  kSwitchNotStored = 2,  // the settings cannot be written: nothing changed, nothing applied
  kSwitchBusy = 3,       // another program held the settings too long: nothing changed, nothing applied
  kSwitchQueued = 4,     // the service is in an apply: the switch follows once that is over
};

inline constexpr int64_t kApplyWithoutProgress = 1;

inline constexpr std::u16string_view kTaskWindowTitle = u"ZomakJ6_Setting";
inline constexpr std::u16string_view kProgressWindowTitle = u"J6_Progressbar";
inline constexpr std::u16string_view kCombWarnWindowTitle = u"CCombWarnDlg";

}  // namespace j6
