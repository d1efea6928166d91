// The elements whose start tag has been read and whose end tag has not, innermost last. An end tag closes
// the innermost open element whose name it matches; the usual case is the innermost element itself. For
// broken documents (deep nesting, stray end tags) a name index is built on first need, so finding the
// match never costs a walk over the whole stack and any input is parsed in linear time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace j6 {

class XmlOpenElements {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  explicit XmlOpenElements(std::u16string_view text) : m_text(text) {}

  bool Empty() const { return m_stack.empty(); }
  size_t Depth() const { return m_stack.size(); }
  uint32_t Top() const { return m_stack.back().element; }
  std::u16string_view TopName() const { return NameOf(m_stack.back()); }

  void Push(uint32_t element, size_t nameOffset, size_t nameLength);
  uint32_t Pop();

  // Stack position (0 = outermost) of the innermost open element an end tag of this name closes, or npos.
  size_t FindMatch(std::u16string_view endName);

 private:
  struct Open {
    uint32_t element;
    uint32_t nameLength;
    size_t nameOffset;
    uint64_t key;  // hash of the name, set once the name index exists
  };

  std::u16string_view NameOf(const Open& open) const {
    return m_text.substr(open.nameOffset, open.nameLength);
  }
  void BuildNameIndex();

  std::u16string_view m_text;
  std::vector<Open> m_stack;
  bool m_indexed = false;
  std::unordered_map<uint64_t, std::vector<uint32_t>> m_byKey;  // stack positions, innermost last
};

}  // namespace j6
