// The messages the configuration application and the resident service exchange, and the titles by which
// their windows find each other. Both programs include this one header, so the numbers cannot drift.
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
