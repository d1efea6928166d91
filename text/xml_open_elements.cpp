#include "text/xml_open_elements.h"

#include "text/xml_tokenizer.h"

namespace j6 {

namespace {

// Polynomial hash modulo the Mersenne prime 2^61-1: prefixes of one name are hashed in a single pass.
// Equal keys are still compared character by character, so a collision costs time, never correctness.
constexpr uint64_t kModulus = (1ull << 61) - 1;
constexpr uint64_t kBase = 0x1F3D5B79A2C4E687ull % kModulus;

// __extension__ keeps -Wpedantic quiet about __int128, and it applies to a typedef, not to an alias.
__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

uint64_t Step(uint64_t hash, char16_t c) {
  const Wide product = static_cast<Wide>(hash) * kBase + c + 1;
  uint64_t folded = static_cast<uint64_t>(product & kModulus) + static_cast<uint64_t>(product >> 61);
  if (folded >= kModulus) folded -= kModulus;
  return folded;
}

uint64_t KeyOf(uint64_t hash, size_t length) {
  return hash ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull);
}

uint64_t KeyOf(std::u16string_view name) {
  uint64_t hash = 0;
  for (const char16_t c : name) hash = Step(hash, c);
  return KeyOf(hash, name.size());
}

bool EndsToken(char16_t c) {
  return c == u'=' || c == u'[' || c == u']';
}

}  // namespace

void XmlOpenElements::Push(uint32_t element, size_t nameOffset, size_t nameLength) {
  Open open{element, static_cast<uint32_t>(nameLength), nameOffset, 0};
  if (m_indexed) {
    open.key = KeyOf(NameOf(open));
    m_byKey[open.key].push_back(static_cast<uint32_t>(m_stack.size()));
  }
  m_stack.push_back(open);
}

uint32_t XmlOpenElements::Pop() {
  const Open open = m_stack.back();
  m_stack.pop_back();
  if (m_indexed) m_byKey[open.key].pop_back();
  return open.element;
}

void XmlOpenElements::BuildNameIndex() {
  m_indexed = true;
  for (size_t i = 0; i < m_stack.size(); ++i) {
    m_stack[i].key = KeyOf(NameOf(m_stack[i]));
    m_byKey[m_stack[i].key].push_back(static_cast<uint32_t>(i));
  }
}

size_t XmlOpenElements::FindMatch(std::u16string_view endName) {
  if (m_stack.empty()) return npos;
  if (XmlNameMatches(endName, TopName())) return m_stack.size() - 1;
  if (!m_indexed) BuildNameIndex();

  // A start tag name matches when it is the whole end tag name or a prefix followed by '=', '[' or ']'.
  struct Candidate {
    const std::vector<uint32_t>* positions;
    size_t next;  // positions still to try, innermost first
    size_t length;
  };
  std::vector<Candidate> candidates;
  uint64_t hash = 0;
  for (size_t i = 0; i <= endName.size(); ++i) {
    if (i > 0 && (i == endName.size() || EndsToken(endName[i]))) {
      const auto found = m_byKey.find(KeyOf(hash, i));
      if (found != m_byKey.end() && !found->second.empty()) {
        candidates.push_back({&found->second, found->second.size(), i});
      }
    }
    if (i < endName.size()) hash = Step(hash, endName[i]);
  }
  for (;;) {
    Candidate* best = nullptr;
    for (Candidate& candidate : candidates) {
      if (candidate.next == 0) continue;
      if (best == nullptr ||
          (*candidate.positions)[candidate.next - 1] > (*best->positions)[best->next - 1]) {
        best = &candidate;
      }
    }
    if (best == nullptr) return npos;
    const size_t position = (*best->positions)[--best->next];
    if (NameOf(m_stack[position]) == endName.substr(0, best->length)) return position;
  }
}

}  // namespace j6
