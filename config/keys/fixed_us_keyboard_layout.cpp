#include "config/keys/fixed_us_keyboard_layout.h"

#include <linux/input-event-codes.h>

#include <array>
#include <utility>

namespace j6 {

namespace {

// Only the keys that type a character: the others have names of their own.
constexpr auto kCharacters = std::to_array<std::pair<uint16_t, char32_t>>({
    {KEY_GRAVE, U'`'},       {KEY_1, U'1'},          {KEY_2, U'2'},     {KEY_3, U'3'},
    {KEY_4, U'4'},           {KEY_5, U'5'},          {KEY_6, U'6'},     {KEY_7, U'7'},
    {KEY_8, U'8'},           {KEY_9, U'9'},          {KEY_0, U'0'},     {KEY_MINUS, U'-'},
    {KEY_EQUAL, U'='},       {KEY_Q, U'Q'},          {KEY_W, U'W'},     {KEY_E, U'E'},
    {KEY_R, U'R'},           {KEY_T, U'T'},          {KEY_Y, U'Y'},     {KEY_U, U'U'},
    {KEY_I, U'I'},           {KEY_O, U'O'},          {KEY_P, U'P'},     {KEY_LEFTBRACE, U'['},
    {KEY_RIGHTBRACE, U']'},  {KEY_BACKSLASH, U'\\'}, {KEY_A, U'A'},     {KEY_S, U'S'},
    {KEY_D, U'D'},           {KEY_F, U'F'},          {KEY_G, U'G'},     {KEY_H, U'H'},
    {KEY_J, U'J'},           {KEY_K, U'K'},          {KEY_L, U'L'},     {KEY_SEMICOLON, U';'},
    {KEY_APOSTROPHE, U'\''}, {KEY_Z, U'Z'},          {KEY_X, U'X'},     {KEY_C, U'C'},
    {KEY_V, U'V'},           {KEY_B, U'B'},          {KEY_N, U'N'},     {KEY_M, U'M'},
    {KEY_COMMA, U','},       {KEY_DOT, U'.'},        {KEY_SLASH, U'/'}, {KEY_102ND, U'<'},
    {KEY_SPACE, U' '},
});

}  // namespace

char32_t FixedUsKeyboardLayout::KeyCharacter(uint16_t evdevCode) const {
  for (const auto& [place, character] : kCharacters) {
    if (place == evdevCode) return character;
  }
  return 0;
}

}  // namespace j6
