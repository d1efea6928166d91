// Every window size and control rectangle of the skinned windows of both programs. The skin generator
// draws the artwork from these numbers and the widgets place their controls by them, so a button always
// lands on its own picture. Rectangles are client pixels of their window: left, top, right, bottom, with
// right and bottom exclusive. Plain C++ so the table stays free of any drawing library.
#pragma once

#include <array>

namespace j6::skin {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  constexpr bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  constexpr bool operator==(const Size&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
};

// The colour that marks the pixels outside a window's outline in its normal image.
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};
inline constexpr Rgb kKeyColour{215, 0, 255};

// The configuration application's main window: the keyboard picture with the 92 keys of ButtonPos.xml,
// the profile row and the command buttons.
namespace main_window {
inline constexpr Size kSize{750, 545};
inline constexpr Rect kKeyboardPicture{0, 0, 750, 380};
inline constexpr Rect kHelp{651, 35, 671, 54};
inline constexpr Rect kMinimise{677, 35, 697, 54};
inline constexpr Rect kClose{707, 35, 725, 54};
inline constexpr Point kForumLink{639, 58};
inline constexpr std::array<Rect, 4> kProfileCells{{
    {27, 442, 200, 465},   // name
    {200, 442, 376, 465},  // note
    {376, 442, 554, 465},  // program file name
    {554, 442, 726, 465},  // automatic switching
}};
inline constexpr Rect kRate{37, 482, 164, 506};
inline constexpr Rect kOk{261, 480, 323, 509};
inline constexpr Rect kCancel{346, 480, 408, 509};
inline constexpr Rect kApply{433, 480, 497, 509};
inline constexpr Rect kRestore{587, 482, 714, 506};
// Texts the window paints itself.
inline constexpr Rect kCurrentProfileText{23, 386, 239, 410};
inline constexpr std::array<Rect, 4> kProfileHeadings{{
    {23, 413, 200, 439},
    {200, 413, 376, 439},
    {376, 413, 554, 439},
    {554, 413, 729, 439},
}};
inline constexpr Rect kVersionText{376, 515, 554, 531};
}  // namespace main_window

// The key assignment dialog and the area its five pages fill.
namespace setting_dialog {
inline constexpr Size kSize{470, 302};
inline constexpr Rect kClose{445, 7, 460, 22};
inline constexpr Rect kOk{299, 266, 380, 296};
inline constexpr Rect kCancel{380, 266, 460, 296};
inline constexpr Rect kRestore{14, 266, 120, 293};
inline constexpr std::array<Rect, 5> kTabs{{
    {0, 30, 92, 63},     // single key and combination
    {94, 30, 186, 63},   // macro
    {189, 30, 280, 63},  // base functions
    {282, 30, 374, 63},  // media
    {376, 30, 469, 63},  // mouse
}};
inline constexpr Rect kPageArea{15, 74, 457, 260};
inline constexpr Rect kTitleText{165, 0, 305, 21};
inline constexpr Rect kKeyLabelText{0, 9, 80, 28};
inline constexpr Rect kKeyNameText{80, 9, 146, 28};
}  // namespace setting_dialog

// Every page has the size of the dialog's page area; rectangles are page client pixels.
namespace page {
inline constexpr Size kSize{setting_dialog::kPageArea.Width(), setting_dialog::kPageArea.Height()};
}

namespace single_comb_page {
inline constexpr Rect kList{153, 53, 269, 140};
inline constexpr Rect kSingleCapture{22, 103, 125, 127};
inline constexpr Rect kComboCapture{278, 138, 421, 162};
inline constexpr Rect kDelete{212, 139, 269, 162};
inline constexpr Rect kNew{152, 139, 210, 162};
inline constexpr Rect kSingleMode{27, 7, 91, 24};
inline constexpr Rect kComboMode{159, 7, 231, 24};
inline constexpr Rect kInputKeyText{22, 53, 126, 70};
inline constexpr Rect kListCaption{156, 32, 269, 53};
inline constexpr Rect kComboCaption{282, 32, 421, 53};
inline constexpr Rect kSingleText{24, 72, 125, 93};
inline constexpr Rect kSingleTextInvalidate{21, 72, 125, 93};
inline constexpr Rect kComboText{282, 55, 421, 128};
}  // namespace single_comb_page

namespace macro_page {
inline constexpr Rect kMacroListCaption{15, 11, 127, 31};
inline constexpr Rect kEventListCaption{141, 11, 262, 31};
inline constexpr Rect kNameList{11, 32, 127, 151};
inline constexpr Rect kEventList{137, 32, 262, 173};
inline constexpr Rect kLoopToggle{272, 15, 343, 31};
inline constexpr Rect kLoopField{343, 12, 390, 31};
inline constexpr Rect kDelayToggle{272, 40, 343, 56};
inline constexpr Rect kSetDelay{271, 65, 336, 88};
inline constexpr Rect kDelayField{343, 68, 390, 85};
inline constexpr Rect kRecord{271, 100, 415, 124};
inline constexpr Rect kNew{10, 151, 68, 172};
inline constexpr Rect kDelete{69, 151, 127, 172};
}  // namespace macro_page

namespace base_page {
inline constexpr Rect kList{42, 35, 394, 172};
inline constexpr Rect kInfoText{45, 12, 394, 35};
}  // namespace base_page

namespace mouse_page {
inline constexpr Rect kList{18, 43, 255, 163};
inline constexpr Rect kInfoText{24, 21, 255, 43};
}  // namespace mouse_page

namespace media_page {
// In the order of the media values 0..17.
inline constexpr std::array<Rect, 18> kButtons{{
    {50, 29, 85, 64},     // media player
    {94, 29, 130, 64},    // play/pause
    {138, 29, 174, 64},   // stop
    {183, 29, 217, 64},   // previous track
    {228, 29, 263, 64},   // next track
    {272, 29, 308, 64},   // volume down
    {317, 29, 352, 64},   // volume up
    {361, 29, 397, 64},   // mute
    {50, 97, 85, 131},    // browser back
    {94, 97, 130, 131},   // browser forward
    {138, 97, 174, 131},  // browser stop
    {183, 97, 217, 131},  // browser refresh
    {228, 97, 263, 131},  // favourites
    {272, 97, 308, 131},  // search
    {317, 97, 352, 131},  // e-mail
    {361, 97, 397, 131},  // browser home page
    {50, 137, 85, 174},   // computer
    {94, 137, 130, 174},  // calculator
}};
inline constexpr Rect kInfoText1{49, 10, 176, 27};
inline constexpr Rect kInfoText2{49, 78, 176, 93};
}  // namespace media_page

namespace profile_page {
inline constexpr Size kSize = setting_dialog::kSize;
inline constexpr Rect kTitleText{165, 0, 305, 21};
inline constexpr std::array<Rect, 4> kHeadings{{
    {14, 83, 125, 109},
    {127, 83, 235, 109},
    {236, 83, 343, 109},
    {345, 83, 456, 109},
}};
inline constexpr int kRowCount = 7;
inline constexpr int kRowPitch = 19;
constexpr Rect Row(int i) {
  return {16, 109 + kRowPitch * i, 455, 128 + kRowPitch * i};
}
// Relative to the row.
inline constexpr std::array<Rect, 4> kCells{{
    {1, 0, 110, 19},    // name
    {110, 0, 220, 19},  // note
    {220, 0, 330, 19},  // program file name
    {330, 0, 439, 19},  // automatic switching
}};
inline constexpr Rect kClose{445, 7, 460, 22};
inline constexpr Rect kImport{14, 267, 119, 293};
inline constexpr Rect kExport{125, 267, 229, 293};
inline constexpr Rect kOk{299, 266, 380, 296};
inline constexpr Rect kCancel{380, 266, 460, 296};
}  // namespace profile_page

// The rate and restore dialogs, and the service's combination warning, which has the restore dialog's
// layout and skins.
namespace confirm_dialog {
inline constexpr Size kSize{360, 210};
inline constexpr Rect kClose{337, 6, 353, 22};
inline constexpr Rect kOk{194, 174, 271, 201};
inline constexpr Rect kCancel{274, 174, 351, 201};
inline constexpr Rect kTitleText{126, 0, 234, 22};
}  // namespace confirm_dialog

namespace rate_dialog {
// In the order of the rate codes 8, 2, 1.
inline constexpr std::array<Rect, 3> kChoices{{
    {50, 111, 113, 133},
    {147, 111, 209, 133},
    {246, 111, 309, 133},
}};
inline constexpr std::array<int, 3> kChoiceCodes{8, 2, 1};
// What each choice stands for: the codes are the keyboard's report interval in milliseconds. The skins
// carry these labels; the dialog draws them itself only when its skins are missing.
inline constexpr std::array<const char*, 3> kChoiceLabels{"125 Hz", "500 Hz", "1000 Hz"};
inline constexpr Rect kMessageText{24, 63, 253, 87};
}  // namespace rate_dialog

namespace restore_dialog {
inline constexpr Rect kMessageText{117, 100, 344, 130};
}

// The service's progress window.
namespace progress_window {
inline constexpr Size kSize{360, 130};
inline constexpr Rect kBar{37, 85, 298, 96};
inline constexpr Rect kTipText{9, 4, 159, 25};
inline constexpr Rect kMessageText{37, 45, 359, 127};
}  // namespace progress_window

// The service's tray menu: every owner-drawn item has this size; icons are 16 x 16.
namespace tray_menu {
inline constexpr Size kItem{75, 22};
inline constexpr int kIconColumnWidth = 25;
inline constexpr Point kNormalIconOffset{3, 3};
inline constexpr Point kHighlightIconOffset{2, 2};
inline constexpr int kTextLeft = 33;
inline constexpr int kIconSize = 16;
}  // namespace tray_menu

// Icons of the owner-drawn lists (key press, release, delay) and of the menu.
inline constexpr int kListIconSize = 16;

}  // namespace j6::skin
