#include "keycatch/qt_key_codes.h"

#include <Qt>

#include <array>
#include <utility>

namespace j6 {

namespace {

using KeyCode = std::pair<int, uint8_t>;

// The keypad's keys with Num Lock on and off alike.
constexpr auto kKeypadKeys = std::to_array<KeyCode>({
    {Qt::Key_0, 0x60},        {Qt::Key_1, 0x61},        {Qt::Key_2, 0x62},      {Qt::Key_3, 0x63},
    {Qt::Key_4, 0x64},        {Qt::Key_5, 0x65},        {Qt::Key_6, 0x66},      {Qt::Key_7, 0x67},
    {Qt::Key_8, 0x68},        {Qt::Key_9, 0x69},        {Qt::Key_Insert, 0x60}, {Qt::Key_End, 0x61},
    {Qt::Key_Down, 0x62},     {Qt::Key_PageDown, 0x63}, {Qt::Key_Left, 0x64},   {Qt::Key_Clear, 0x65},
    {Qt::Key_Right, 0x66},    {Qt::Key_Home, 0x67},     {Qt::Key_Up, 0x68},     {Qt::Key_PageUp, 0x69},
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},     {Qt::Key_Minus, 0x6D},  {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E},    {Qt::Key_Delete, 0x6E},   {Qt::Key_Slash, 0x6F},  {Qt::Key_Enter, 0xDA},
    {Qt::Key_Return, 0xDA},
});

// Every other key, shifted characters on the place of their US key.
constexpr auto kKeys = std::to_array<KeyCode>({
    {Qt::Key_Backspace, 0x08},     {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},       {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},        {Qt::Key_Enter, 0xDA},
    {Qt::Key_Pause, 0x13},         {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},        {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},        {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},           {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},          {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},         {Qt::Key_Down, 0x28},
    {Qt::Key_Print, 0x2C},         {Qt::Key_SysReq, 0x2C},
    {Qt::Key_Insert, 0x2D},        {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F},          {Qt::Key_ParenRight, 0x30},
    {Qt::Key_Exclam, 0x31},        {Qt::Key_At, 0x32},
    {Qt::Key_NumberSign, 0x33},    {Qt::Key_Dollar, 0x34},
    {Qt::Key_Percent, 0x35},       {Qt::Key_AsciiCircum, 0x36},
    {Qt::Key_Ampersand, 0x37},     {Qt::Key_Asterisk, 0x38},
    {Qt::Key_ParenLeft, 0x39},     {Qt::Key_Super_L, 0x5B},
    {Qt::Key_Meta, 0x5B},          {Qt::Key_Super_R, 0x5C},
    {Qt::Key_Menu, 0x5D},          {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},    {Qt::Key_Shift, 0xA0},
    {Qt::Key_Control, 0xA2},       {Qt::Key_Alt, 0xA4},
    {Qt::Key_AltGr, 0xA5},         {Qt::Key_Back, 0xA6},
    {Qt::Key_Forward, 0xA7},       {Qt::Key_Refresh, 0xA8},
    {Qt::Key_Stop, 0xA9},          {Qt::Key_Search, 0xAA},
    {Qt::Key_Favorites, 0xAB},     {Qt::Key_HomePage, 0xAC},
    {Qt::Key_VolumeMute, 0xAD},    {Qt::Key_VolumeDown, 0xAE},
    {Qt::Key_VolumeUp, 0xAF},      {Qt::Key_MediaNext, 0xB0},
    {Qt::Key_MediaPrevious, 0xB1}, {Qt::Key_MediaStop, 0xB2},
    {Qt::Key_MediaPlay, 0xB3},     {Qt::Key_MediaTogglePlayPause, 0xB3},
    {Qt::Key_LaunchMail, 0xB4},    {Qt::Key_LaunchMedia, 0xB5},
    {Qt::Key_Tools, 0xB5},         {Qt::Key_Explorer, 0xB6},
    {Qt::Key_Calculator, 0xB7},    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},         {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},          {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},          {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD},    {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},       {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},      {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_AsciiTilde, 0xC0},    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},     {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},           {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},    {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
});

template <size_t N>
std::optional<uint8_t> Find(const std::array<KeyCode, N>& table, int key) {
  for (const auto& [qtKey, code] : table) {
    if (qtKey == key) return code;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint8_t> VirtualKeyOfQtKey(int key, bool keypad) {
  if (keypad) {
    if (auto code = Find(kKeypadKeys, key)) return code;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint8_t>(0x41 + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint8_t>(0x30 + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<uint8_t>(0x70 + (key - Qt::Key_F1));
  return Find(kKeys, key);
}

}  // namespace j6
