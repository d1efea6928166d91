// The element index of a parsed document: one entry per element in document order, entry 0 standing for
// the document itself. Entries live in blocks of 65,536 so the index can grow by half again without
// copying what is already there, and an entry's number never changes while a document is parsed.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace j6 {

struct tagXmlElement {
  uint32_t start;            // offset of the element's '<'
  uint32_t length;           // from the '<' of the start tag to the '>' of the end tag inclusive
  uint32_t tagLengths;       // low 22 bits: start tag length; high 10 bits: end tag length
  uint32_t levelFlags;       // low 16 bits: nesting depth; above: kXmlNotEnded, kXmlIllFormed
  uint32_t parent;           // 0 for a top-level element
  uint32_t firstChild;       // 0 without child elements; in entry 0 the first top-level element
  uint32_t nextSibling;      // 0 for the last child
  uint32_t previousSibling;  // for the first child: the last child of the same parent
};
static_assert(sizeof(tagXmlElement) == 32);

inline constexpr uint32_t kXmlStartTagLengthBits = 22;
inline constexpr uint32_t kXmlStartTagLengthMask = (1u << kXmlStartTagLengthBits) - 1;
inline constexpr uint32_t kXmlEndTagLengthMask = (1u << (32 - kXmlStartTagLengthBits)) - 1;
inline constexpr uint32_t kXmlLevelMask = 0xFFFF;
inline constexpr uint32_t kXmlNotEnded = 0x10000;   // closed by an ancestor's end tag or the document's end
inline constexpr uint32_t kXmlIllFormed = 0x20000;  // entry 0 only

class XmlIndex {
 public:
  static constexpr uint32_t kBlockEntries = 65536;

  // No index at all, as before the first Parse.
  void Clear();
  // Empties the index and sizes it for `capacity` entries; entry 0 is cleared and the count is 1.
  void Reset(uint64_t capacity);
  // A cleared entry numbered with the count, which then grows by one. A full index grows to one and a
  // half times the entries in use. False only when no further entry can be numbered.
  bool Append(uint32_t& number);

  uint32_t Count() const { return m_count; }
  uint32_t Capacity() const { return m_capacity; }
  tagXmlElement& operator[](uint32_t number) { return m_blocks[number >> 16][number & 0xFFFF]; }
  const tagXmlElement& operator[](uint32_t number) const { return m_blocks[number >> 16][number & 0xFFFF]; }

  // Tag lengths too long for their bit fields are kept aside, so no length is ever cut.
  uint32_t StartTagLength(uint32_t number) const;
  uint32_t EndTagLength(uint32_t number) const;
  void SetStartTagLength(uint32_t number, uint32_t length);
  void SetEndTagLength(uint32_t number, uint32_t length);

 private:
  void Grow(uint64_t capacity);

  std::vector<std::unique_ptr<tagXmlElement[]>> m_blocks;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
  std::unordered_map<uint32_t, uint32_t> m_longStartTags;
  std::unordered_map<uint32_t, uint32_t> m_longEndTags;
};

}  // namespace j6
