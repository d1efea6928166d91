// CXmlReader: reads a text file of any common encoding into one UTF-16 string, indexes its elements and
// lets the caller walk them with a cursor of three positions (parent, main, child).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/xml_index.h"
#include "text/xml_tokenizer.h"

namespace j6 {

enum class XmlStatus : uint8_t {
  kOk,
  kIllFormed,       // markup that breaks the rules; the index holds what could be read
  kEmpty,           // no text at all
  kNoRoot,          // no element
  kRootHasSibling,  // more than one element at the top
  kTooLarge,        // past what the index can address
};

// What Parse found: the first fault, where it stands (an offset into the text, in UTF-16 units) and its
// description, which Parse also appends to the reader's report.
struct XmlParseResult {
  XmlStatus status = XmlStatus::kOk;
  size_t offset = 0;
  std::u16string description;  // empty when well formed

  explicit operator bool() const { return status == XmlStatus::kOk; }
};

class CXmlReader {
 public:
  using Index = uint32_t;  // element number; 0 = none

  // Byte-order-mark flags stored by LoadText.
  static constexpr uint32_t kFlagUtf16Le = 0x01;
  static constexpr uint32_t kFlagUtf8 = 0x04;
  static constexpr uint32_t kFlagUtf16Be = 0x80;

  CXmlReader();
  ~CXmlReader();
  CXmlReader(const CXmlReader&) = delete;
  CXmlReader& operator=(const CXmlReader&) = delete;

  // Reads a file (or bytes already in memory) into text, writing the load report and the mark flags.
  static bool LoadText(const std::string& path, std::u16string& text, std::u16string& report,
                       uint32_t& flags);
  static bool LoadTextFromBytes(std::span<const uint8_t> bytes, std::u16string& text, std::u16string& report,
                                uint32_t& flags);
  // The callers' usual form: into the reader's own text, report and flags. A new text drops the index of
  // the old one, so nothing is read through offsets that belong to another text.
  bool Load(const std::string& path);
  // A text that was not loaded: the report starts empty.
  void SetText(std::u16string text);
  const std::u16string& Text() const { return m_text; }
  const std::u16string& Report() const { return m_report; }
  uint32_t Flags() const { return m_flags; }

  // Indexes the text. An ill-formed text is still indexed as far as it can be.
  XmlParseResult Parse();
  void Rewind();
  bool NextElement(std::u16string_view name = {});
  bool NextChild(std::u16string_view name = {});
  void EnterChild();

  std::u16string ElementText(Index position) const;
  std::u16string ChildText() const { return ElementText(m_child); }
  std::u16string Attribute(Index position, std::u16string_view name) const;
  std::u16string ChildAttribute(std::u16string_view name) const;

  Index ParentPosition() const { return m_parent; }
  Index MainPosition() const { return m_main; }
  Index ChildPosition() const { return m_child; }
  uint32_t NodeKind() const { return m_nodeKind; }

  // Read-only views of the index, for walking a whole document and for tools and tests.
  uint32_t Count() const { return m_index.Count(); }   // entries in use, the document entry included
  const tagXmlElement* Element(Index position) const;  // nullptr outside the index
  uint32_t StartTagLength(Index position) const;
  uint32_t EndTagLength(Index position) const;
  std::u16string_view ElementName(Index position) const;       // the name navigation compares
  std::vector<XmlAttribute> Attributes(Index position) const;  // in order, values as written

 private:
  bool Valid(Index position) const { return position != 0 && position < m_index.Count(); }
  std::u16string_view StartTag(Index position) const;
  void MoveTo(Index parent, Index main, Index child);

  std::u16string m_text;
  std::u16string m_report;
  Index m_parent = 0;
  Index m_main = 0;
  Index m_child = 0;
  uint32_t m_nodeKind = 0;
  uint32_t m_nodeOffset = 0;
  uint32_t m_nodeLength = 0;
  uint32_t m_flags = 0;
  XmlIndex m_index;  // count 0 until the first Parse
};

// LoadText reads a file in chunks of this size; UTF-8 and marked UTF-16 are converted chunk by chunk,
// so no copy of the whole file is held beside its text.
inline constexpr size_t kLoadChunkBytes = size_t{256} * 1024;
// LoadText with another chunk size (the first chunk is never below 1024 bytes, what the encoding is
// sniffed from): for tests that cut sequences at every place.
bool LoadTextInChunks(const std::string& path, size_t chunkBytes, std::u16string& text,
                      std::u16string& report, uint32_t& flags);

// Exposed for tests and for the encoding sniffing of other readers (CodePageOf is in text/code_page.h).
std::u16string DecodeText(std::u16string_view text);

}  // namespace j6
