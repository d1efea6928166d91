// Reads an XML text one node at a time. Parse, the encoding sniffing and ElementText all split a text with
// these same functions, so whoever reads a document sees the same nodes. Every function accepts any
// input: offsets never leave the text, and every node but the end of the document is at least one unit
// long, so a loop over nodes always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace j6 {

// Node kinds, as CXmlReader::NodeKind() reports them. The last two exist only inside the tokenizer.
enum XmlNodeKind : uint32_t {
  kXmlElement = 1,
  kXmlText = 2,
  kXmlWhitespace = 4,
  kXmlCData = 8,
  kXmlProcessingInstruction = 16,
  kXmlComment = 32,
  kXmlDoctype = 64,
  kXmlEndTag = 128,
  kXmlError = 0x100,
  kXmlEndOfDocument = 0x200,
};

enum class XmlError : uint8_t {
  kNone,
  kTagNameCharacter,  // '<' followed by a character that cannot start a name
  kBangTag,           // "<!" followed by none of - [ D E A N
  kCommentTag,        // "<!-" not followed by '-'
  kTag,               // "<![" not followed by 'C'
  kUnterminated,      // the text ends inside the node
};

struct XmlNode {
  uint32_t kind = kXmlEndOfDocument;
  size_t offset = 0;
  size_t length = 0;
  size_t nameLength = 0;      // start and end tags: the name that pairs them, after "<" or "</"
  bool emptyElement = false;  // a start tag closed by "/>"
  XmlError error = XmlError::kNone;
  uint32_t unterminatedKind = 0;  // with kUnterminated: the kind being read, 0 when not yet known

  size_t End() const { return offset + length; }
};

// The node that begins at pos; kXmlEndOfDocument at the end of the text.
XmlNode ReadXmlNode(std::u16string_view text, size_t pos);
// The node that begins at the '<' at pos.
XmlNode ReadXmlMarkup(std::u16string_view text, size_t pos);
// The message of an error node, e.g. "Incorrect ! tag at offset 12" or "Comment at offset 3 unterminated".
std::u16string XmlErrorText(const XmlNode& node);

inline bool IsXmlSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Letters, ':', '_' and everything above 'z' start a tag name; digits, '-' and the other punctuation
// below 'z' do not.
inline bool IsXmlNameStart(char16_t c) {
  return (c > 0x40 && (c < 0x5B || c > 0x60)) || c == u':' || c == u'_';
}

// Position of the first c at or after pos, or npos. Markup is found by these searches, so they are
// vectorised where the machine allows.
size_t FindXmlChar(std::u16string_view text, size_t pos, char16_t c);

// The element name as navigation compares it: after '<' (leading whitespace skipped) up to whitespace or
// one of < > = \ / ? ! " ' ;
std::u16string_view XmlElementName(std::u16string_view text, size_t tagStart);

// The wanted name matches a name token written in the text when it equals the token, or when the token
// is followed in the wanted name by a space or one of = / [ ].
bool XmlNameMatches(std::u16string_view wanted, std::u16string_view token, bool ignoreCase = false);

struct XmlAttribute {
  std::u16string_view name;
  std::u16string_view value;  // as written: DecodeText gives its text
};

// Walks the attributes of a start tag or the pseudo-attributes of a processing instruction. The tag runs
// from its '<' to its '>'; nothing outside it is read.
class XmlAttributeReader {
 public:
  explicit XmlAttributeReader(std::u16string_view tag);
  bool Next(XmlAttribute& attribute);

 private:
  void SkipSpace();

  std::u16string_view m_tag;
  size_t m_pos = 0;
};

// The raw value of the first attribute whose name matches; false when there is none.
bool FindXmlAttribute(std::u16string_view tag, std::u16string_view wanted, std::u16string_view& value,
                      bool ignoreCase = false);

}  // namespace j6
