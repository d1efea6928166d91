// CXmlReader: reads a text file of any common encoding into one UTF-16 string, indexes its elements and
// lets the caller walk them with a cursor of three positions (parent, main, child).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace j6 {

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
  // The callers' usual form: into the reader's own text, report and flags.
  bool Load(const std::string& path) { return LoadText(path, m_text, m_report, m_flags); }

  void SetText(std::u16string text) { m_text = std::move(text); }
  const std::u16string& Text() const { return m_text; }
  const std::u16string& Report() const { return m_report; }
  uint32_t Flags() const { return m_flags; }

  bool Parse();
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

 private:
  struct Impl;

  std::u16string m_text;
  std::u16string m_report;
  Index m_parent = 0;
  Index m_main = 0;
  Index m_child = 0;
  uint32_t m_count = 0;
  uint32_t m_nodeKind = 0;
  uint32_t m_nodeOffset = 0;
  uint32_t m_nodeLength = 0;
  uint32_t m_flags = 0;
  Impl* m_index = nullptr;  // the element index, owned
};

// Exposed for tests and for the encoding sniffing of other readers.
uint32_t CodePageOf(std::u16string_view encodingName);  // 0 = no result (default ANSI code page)
std::u16string DecodeText(std::u16string_view text);

}  // namespace j6
