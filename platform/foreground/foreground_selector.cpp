#include "platform/foreground/foreground_selector.h"

#include <utility>

#include "platform/log/log.h"

namespace j6 {

ForegroundSelector::ForegroundSelector(std::vector<std::unique_ptr<IForegroundSource>> sources,
                                       ChoiceHandler onChoice, int retryEvery)
    : m_sources(std::move(sources)),
      m_onChoice(std::move(onChoice)),
      m_retryEvery(retryEvery > 0 ? retryEvery : 1),
      m_active(m_sources.size()) {}

std::u16string ForegroundSelector::ForegroundProgramName() {
  if (!m_tried || ++m_sinceTry >= m_retryEvery) {
    m_tried = true;
    m_sinceTry = 0;
    Choose(m_active);
  }
  if (m_active == m_sources.size()) return kUnknownProgram;
  IForegroundSource& source = *m_sources[m_active];
  std::u16string name = source.ForegroundProgramName();
  if (source.Connected()) return name;
  // The desktop went away under the source: another may apply now (or the same one again, restarted).
  log::Info("foreground: %.*s was lost", static_cast<int>(source.Name().size()), source.Name().data());
  source.Disconnect();
  const size_t lost = m_active;
  m_active = m_sources.size();
  m_description.clear();  // whatever comes next, the same source again included, is told
  Choose(m_sources.size());
  if (m_active == m_sources.size() || m_active == lost) return kUnknownProgram;
  return m_sources[m_active]->ForegroundProgramName();
}

void ForegroundSelector::Choose(size_t before) {
  std::vector<std::string> reasons;
  for (size_t i = 0; i < before && i < m_sources.size(); ++i) {
    IForegroundSource& candidate = *m_sources[i];
    std::string reason = candidate.Connect();
    if (reason.empty()) {
      if (m_active != m_sources.size()) m_sources[m_active]->Disconnect();
      m_active = i;
      Announce(std::string(candidate.Name()), reasons);
      return;
    }
    reasons.push_back(std::string(candidate.Name()) + ": " + reason);
  }
  if (m_active != m_sources.size()) return;  // the one in use stays
  std::string none = "none — the switch is off on this desktop because ";
  for (size_t i = 0; i < reasons.size(); ++i) none += (i == 0 ? "" : "; ") + reasons[i];
  if (reasons.empty()) none += "no source is built in";
  Announce(std::move(none), {});
}

void ForegroundSelector::Announce(std::string description, const std::vector<std::string>& reasons) {
  if (description == m_description) return;
  m_description = std::move(description);
  std::string others;
  for (const std::string& reason : reasons) others += (others.empty() ? "" : "; ") + reason;
  if (others.empty()) {
    log::Info("foreground: %s", m_description.c_str());
  } else {
    log::Info("foreground: %s (not %s)", m_description.c_str(), others.c_str());
  }
  if (m_onChoice) m_onChoice(m_description);
}

}  // namespace j6
