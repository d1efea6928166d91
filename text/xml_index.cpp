#include "text/xml_index.h"

#include <algorithm>
#include <cstring>

namespace j6 {

namespace {

constexpr uint64_t kMaxEntries = 0xFFFFFFFFull;

}  // namespace

void XmlIndex::Clear() {
  m_blocks.clear();
  m_count = 0;
  m_capacity = 0;
  m_longStartTags.clear();
  m_longEndTags.clear();
}

void XmlIndex::Reset(uint64_t capacity) {
  Clear();
  Grow(std::max<uint64_t>(capacity, 1));
  (*this)[0] = tagXmlElement{};
  m_count = 1;
}

void XmlIndex::Grow(uint64_t capacity) {
  capacity = std::min(capacity, kMaxEntries);
  while (m_capacity < capacity) {
    const uint64_t fullBlocks = m_capacity / kBlockEntries;
    const uint32_t lastSize = m_capacity % kBlockEntries;
    // A partly filled last block is widened (its entries copied once); otherwise a new block is added.
    const uint64_t blockBase = fullBlocks * kBlockEntries;
    const auto newSize = static_cast<uint32_t>(std::min<uint64_t>(kBlockEntries, capacity - blockBase));
    auto block = std::make_unique_for_overwrite<tagXmlElement[]>(newSize);
    if (lastSize != 0) {
      std::memcpy(block.get(), m_blocks.back().get(), lastSize * sizeof(tagXmlElement));
      m_blocks.back() = std::move(block);
    } else {
      m_blocks.push_back(std::move(block));
    }
    m_capacity = static_cast<uint32_t>(blockBase + newSize);
  }
}

bool XmlIndex::Append(uint32_t& number) {
  if (m_count == m_capacity) {
    if (m_count >= kMaxEntries) return false;
    Grow(std::max<uint64_t>(m_count + 1, uint64_t{m_count} + m_count / 2));
  }
  number = m_count++;
  (*this)[number] = tagXmlElement{};
  return true;
}

uint32_t XmlIndex::StartTagLength(uint32_t number) const {
  const uint32_t packed = (*this)[number].tagLengths & kXmlStartTagLengthMask;
  if (packed != kXmlStartTagLengthMask) return packed;
  const auto found = m_longStartTags.find(number);
  return found == m_longStartTags.end() ? packed : found->second;
}

uint32_t XmlIndex::EndTagLength(uint32_t number) const {
  const uint32_t packed = (*this)[number].tagLengths >> kXmlStartTagLengthBits;
  if (packed != kXmlEndTagLengthMask) return packed;
  const auto found = m_longEndTags.find(number);
  return found == m_longEndTags.end() ? packed : found->second;
}

void XmlIndex::SetStartTagLength(uint32_t number, uint32_t length) {
  uint32_t& packed = (*this)[number].tagLengths;
  const uint32_t field = std::min(length, kXmlStartTagLengthMask);
  packed = (packed & ~kXmlStartTagLengthMask) | field;
  if (field == kXmlStartTagLengthMask) {
    m_longStartTags[number] = length;
  } else if (!m_longStartTags.empty()) {
    m_longStartTags.erase(number);
  }
}

void XmlIndex::SetEndTagLength(uint32_t number, uint32_t length) {
  uint32_t& packed = (*this)[number].tagLengths;
  const uint32_t field = std::min(length, kXmlEndTagLengthMask);
  packed = (packed & kXmlStartTagLengthMask) | (field << kXmlStartTagLengthBits);
  if (field == kXmlEndTagLengthMask) {
    m_longEndTags[number] = length;
  } else if (!m_longEndTags.empty()) {
    m_longEndTags.erase(number);
  }
}

}  // namespace j6
