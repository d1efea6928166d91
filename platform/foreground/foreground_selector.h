// The foreground program of whatever desktop the session has: the first of an ordered list of sources
// that applies, chosen on first use and again when it is lost (a compositor that restarted) or, now and
// then, when a source earlier in the list may have come up (XWayland or a bus service started later).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foreground/foreground_source.h"

namespace j6 {

class ForegroundSelector final : public IForegroundProgram {
 public:
  // Told the new description each time the choice changes.
  using ChoiceHandler = std::function<void(const std::string& description)>;

  // sources in order of preference. Every retryEvery calls (of the 500 ms watch) the sources before the
  // one in use, or all of them while none is, are tried again.
  explicit ForegroundSelector(std::vector<std::unique_ptr<IForegroundSource>> sources,
                              ChoiceHandler onChoice = {}, int retryEvery = 10);

  std::u16string ForegroundProgramName() override;

  // "sway IPC", or "none — <why each source does not apply>" once a choice was made; empty before.
  const std::string& Description() const { return m_description; }

 private:
  void Choose(size_t before);
  void Announce(std::string description, const std::vector<std::string>& reasons);

  std::vector<std::unique_ptr<IForegroundSource>> m_sources;
  ChoiceHandler m_onChoice;
  int m_retryEvery;
  int m_sinceTry = 0;
  bool m_tried = false;
  size_t m_active;  // m_sources.size() while none is in use
  std::string m_description;
};

}  // namespace j6
