#include "text/language_strings.h"

#include <algorithm>
#include <vector>

#include "text/utf16.h"

namespace j6 {

namespace {

// u"" widens the stringized name; the adjacent literals are meant to join.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
constexpr std::u16string_view kKeyNames[] = {
#define J6_LANGUAGE_NAME(name) u"" #name,
    J6_LANGUAGE_KEYS(J6_LANGUAGE_NAME)
#undef J6_LANGUAGE_NAME
};
// NOLINTEND(bugprone-suspicious-missing-comma)
static_assert(std::size(kKeyNames) == CLanguageStrings::kSlotCount);

constexpr std::u16string_view kSection = u"config";
constexpr uint32_t kElementNode = 1;

std::vector<LangKey> BuildLoadOrder(LanguageApp app) {
  std::vector<LangKey> order;
  for (size_t i = 0; i < CLanguageStrings::kSlotCount; ++i) {
    const auto key = static_cast<LangKey>(i);
    if (app == LanguageApp::kService && key == LangKey::str_Apply) continue;
    order.push_back(key);
    // The base-function list names its New entry again, right after Find.
    if (key == LangKey::str_find) order.push_back(LangKey::str_new);
  }
  return order;
}

}  // namespace

std::u16string_view CLanguageStrings::KeyName(LangKey key) {
  return kKeyNames[static_cast<size_t>(key)];
}

std::span<const LangKey> CLanguageStrings::LoadOrder(LanguageApp app) {
  static const std::vector<LangKey> config = BuildLoadOrder(LanguageApp::kConfig);
  static const std::vector<LangKey> service = BuildLoadOrder(LanguageApp::kService);
  return app == LanguageApp::kService ? service : config;
}

bool CLanguageStrings::Load(const std::string& path, LanguageApp app) {
  for (auto& slot : m_slots) slot.clear();
  const bool loaded = m_reader.Load(path);
  m_loadReport = m_reader.Report();
  if (!loaded) {
    // An earlier load's index must not answer for a file that is gone.
    m_reader.SetText({});
    m_parsed = m_reader.Parse();
    return false;
  }
  // Not well formed is no reason to drop the texts that could be indexed.
  m_parsed = m_reader.Parse();
  for (LangKey key : LoadOrder(app)) m_slots[static_cast<size_t>(key)] = LookupString(kSection, KeyName(key));
  return true;
}

int CLanguageStrings::FilledCount() const {
  return static_cast<int>(
      std::count_if(m_slots.begin(), m_slots.end(), [](const auto& s) { return !s.empty(); }));
}

std::u16string CLanguageStrings::LookupString(std::u16string_view section, std::u16string_view key) {
  m_reader.Rewind();
  // Each round goes one `section` element deeper, so the walk ends with the document's nesting.
  while (m_reader.NextChild(section)) {
    if (m_reader.MainPosition() != 0 && m_reader.NodeKind() == kElementNode) m_reader.EnterChild();
    if (m_reader.NextChild(key)) return m_reader.ChildText();
  }
  return {};
}

CLanguageStrings& LanguageStrings() {
  static CLanguageStrings table;
  return table;
}

std::string LanguageFilePath(std::string_view exeDir) {
  std::string path(exeDir);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + "language.xml";
}

DataFileLoad LoadLanguageStrings(LanguageApp app, const std::string& exeDir) {
  if (exeDir.empty()) return {0, "language.xml: the programs' folder is not known"};
  const std::string path = LanguageFilePath(exeDir);
  CLanguageStrings& table = LanguageStrings();
  if (!table.Load(path, app)) return {0, path + ": cannot be read (" + Utf16ToUtf8(table.LoadReport()) + ")"};
  return {table.FilledCount(), ParseFault(path, table.Parsed())};
}

}  // namespace j6
