// Which program owns the window in front: the file name of its executable (such as "notepad" or
// "firefox-esr"), compared with the programs bound to profiles.
#pragma once

#include <string>

namespace j6 {

// The name when it cannot be read, which matches no program.
inline constexpr char16_t kUnknownProgram[] = u"UNKNOW";

class IForegroundProgram {
 public:
  virtual ~IForegroundProgram() = default;
  virtual std::u16string ForegroundProgramName() = 0;
};

}  // namespace j6
