// The few message boxes the programs show go through this interface, so the logic that raises them runs
// without a display and tests can answer them.
#pragma once

#include <string>
#include <string_view>

namespace j6 {

// Button sets and answers, numbered as the desktop's message box numbers them.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // Shows the text and returns the answer (kIdOk, kIdYes, ...).
  virtual int Show(std::u16string_view text, std::u16string_view caption, unsigned type) = 0;
};

}  // namespace j6
