// The window messages inside J6_Config and the titles by which its windows find each other. Each number is
// defined here once; the messages J6_Config exchanges with the service are in
// platform/win/program_messages.h, the hook library's key event in keycatch/key_catch_api.h.
//
// | number | from → to                               | wParam                       | lParam           |
// |--------|-----------------------------------------|------------------------------|------------------|
// | 0x2407 | skinned button → its owner (signal)     | 0                            | 0: double click  |
// | 0x2408 | skinned button → its owner (signal)     | 0x0201 << 16: left press     | 0                |
// | 0x2409 | skinned button → its owner (signal)     | 0                            | 0: release       |
// | 0x464  | CListBoxEx → its page (posted signal)   | the list's id                | the renamed line |
// | 0x465  | CListBoxEx → its page (posted signal)   | the list's id                | 0                |
// | 0x60E  | key dialog page → main window (posted)  | 0                            | the key's code   |
//
// 0x614 (a key was reset) comes to the main window from the key dialog's pages as well as from the
// service; it is defined with the service's messages.
#pragma once

#include <cstdint>
#include <string_view>

namespace j6 {

// Skinned buttons: what happened to one.
inline constexpr uint32_t kButtonDoubleClicked = 0x2407;
inline constexpr uint32_t kButtonPressed = 0x2408;
inline constexpr uint32_t kButtonReleased = 0x2409;
// High word of 0x2408's wParam: the message number of a left-button press.
inline constexpr uint64_t kLeftButtonDownParam = uint64_t{0x0201} << 16;

// CListBoxEx: a line renamed in place, the selection changed by the user.
inline constexpr uint32_t kListItemEditedMessage = 0x464;
inline constexpr uint32_t kListSelChangedMessage = 0x465;

// A page wrote the edited key's entry (or moved another key's); the main window shows the key anew.
inline constexpr uint32_t kKeyAssignedMessage = 0x60E;

// Titles on the window bus. The main window closes its open dialogs by them when it ends.
inline constexpr std::u16string_view kSettingDialogTitle = u"5570K_CDlgSetting";
inline constexpr std::u16string_view kRateDialogTitle = u"5570K_CDlgRate";
inline constexpr std::u16string_view kRestoreDialogTitle = u"5570K_CDlgRestore";

}  // namespace j6
