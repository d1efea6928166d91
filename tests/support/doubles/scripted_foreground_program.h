// A foreground program that answers from a script, for the profile switching above it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/foreground/foreground_program.h"

namespace j6 {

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
