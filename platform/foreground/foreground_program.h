// Which program owns the window in front: the file name of its executable (such as "notepad" or
// "firefox-esr"), compared with the programs bound to profiles.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace j6 {

// The name when it cannot be read, which matches no program.
inline constexpr char16_t kUnknownProgram[] = u"UNKNOW";

class IForegroundProgram {
 public:
  virtual ~IForegroundProgram() = default;
  virtual std::u16string ForegroundProgramName() = 0;
};

// Answers from a script, one entry per call; the last entry stays once the script is used up, and an
// empty script answers kUnknownProgram.
class ScriptedForegroundProgram final : public IForegroundProgram {
 public:
  ScriptedForegroundProgram() = default;
  explicit ScriptedForegroundProgram(std::vector<std::u16string> script) : m_script(std::move(script)) {}

  void SetScript(std::vector<std::u16string> script) {
    m_script = std::move(script);
    m_next = 0;
  }

  std::u16string ForegroundProgramName() override {
    ++calls;
    if (m_script.empty()) return kUnknownProgram;
    const size_t at = m_next < m_script.size() ? m_next++ : m_script.size() - 1;
    return m_script[at];
  }

  int calls = 0;

 private:
  std::vector<std::u16string> m_script;
  size_t m_next = 0;
};

}  // namespace j6
