#include "text/xml_reader.h"

#include <algorithm>
#include <limits>

#include "text/ascii.h"
#include "text/xml_decode.h"
#include "text/xml_open_elements.h"

namespace j6 {

namespace {

constexpr size_t npos = std::u16string_view::npos;
// Offsets and lengths in the index are 32 bits wide.
constexpr size_t kMaxTextLength = std::numeric_limits<uint32_t>::max() - 1;

std::u16string Quoted(std::u16string_view name) {
  return u"'" + std::u16string(name) + u"'";
}

// Builds the index of one text; Parse owns one for the length of a call.
class IndexBuilder {
 public:
  IndexBuilder(std::u16string_view text, XmlIndex& index) : m_text(text), m_index(index), m_open(text) {}

  // Returns the first error, empty when there was none.
  std::u16string Run();
  bool IllFormed() const { return m_illFormed; }
  size_t ErrorOffset() const { return m_errorOffset; }

 private:
  void StartTag(const XmlNode& node);
  void EndTag(const XmlNode& node);
  void AppendChild(uint32_t parent, uint32_t element);
  void CloseNotEnded(uint32_t element);
  void SettleMovedElements();
  void Fail(std::u16string message, size_t offset) {
    m_illFormed = true;
    if (m_hasError) return;
    m_error = std::move(message);
    m_errorOffset = offset;
    m_hasError = true;
  }

  std::u16string_view m_text;
  XmlIndex& m_index;
  XmlOpenElements m_open;
  std::u16string m_error;
  size_t m_errorOffset = 0;
  bool m_hasError = false;
  bool m_illFormed = false;
  bool m_movedElements = false;
};

std::u16string IndexBuilder::Run() {
  size_t pos = 0;
  // Text between markup never changes the index, so the scan jumps from '<' to '<'.
  for (;;) {
    const size_t lt = FindXmlChar(m_text, pos, u'<');
    if (lt == npos) break;
    const XmlNode node = ReadXmlMarkup(m_text, lt);
    pos = node.End();
    if (node.kind == kXmlElement) {
      StartTag(node);
    } else if (node.kind == kXmlEndTag) {
      EndTag(node);
    } else if (node.kind == kXmlError) {
      Fail(XmlErrorText(node), node.offset);
    }
  }
  if (!m_open.Empty()) {
    const uint32_t innermost = m_open.Top();
    Fail(u"Element " + Quoted(m_open.TopName()) + u" at offset " + DecimalText(m_index[innermost].start) +
             u" not ended",
         m_index[innermost].start);
    while (!m_open.Empty()) CloseNotEnded(m_open.Pop());
  }
  if (m_movedElements) SettleMovedElements();
  return m_error;
}

void IndexBuilder::StartTag(const XmlNode& node) {
  uint32_t element = 0;
  if (!m_index.Append(element)) return;  // more elements than 32-bit numbers; cannot happen below 4 GB
  const uint32_t parent = m_open.Empty() ? 0 : m_open.Top();
  tagXmlElement& entry = m_index[element];
  entry.start = static_cast<uint32_t>(node.offset);
  entry.parent = parent;
  entry.levelFlags = static_cast<uint32_t>(std::min<size_t>(m_open.Depth(), kXmlLevelMask));
  m_index.SetStartTagLength(element, static_cast<uint32_t>(node.length));
  AppendChild(parent, element);
  if (node.emptyElement) {
    m_index[element].length = static_cast<uint32_t>(node.length);
  } else {
    m_open.Push(element, node.offset + 1, node.nameLength);
  }
}

void IndexBuilder::EndTag(const XmlNode& node) {
  const std::u16string_view name = m_text.substr(node.offset + 2, node.nameLength);
  const size_t match = m_open.FindMatch(name);
  if (match == XmlOpenElements::npos) {
    Fail(u"No start tag for end tag " + Quoted(name) + u" at offset " + DecimalText(node.offset),
         node.offset);
    return;
  }
  if (match + 1 != m_open.Depth()) {
    Fail(u"End tag " + Quoted(name) + u" at offset " + DecimalText(node.offset) +
             u" does not match start tag " + Quoted(m_open.TopName()) + u" at offset " +
             DecimalText(m_index[m_open.Top()].start),
         node.offset);
    while (m_open.Depth() > match + 1) CloseNotEnded(m_open.Pop());
  }
  const uint32_t element = m_open.Pop();
  tagXmlElement& entry = m_index[element];
  entry.length = static_cast<uint32_t>(node.End() - entry.start);
  m_index.SetEndTagLength(element, static_cast<uint32_t>(node.length));
}

// The first child's previous-sibling link names the last child, so appending costs no walk.
void IndexBuilder::AppendChild(uint32_t parent, uint32_t element) {
  tagXmlElement& parentEntry = m_index[parent];
  if (parentEntry.firstChild == 0) {
    parentEntry.firstChild = element;
    m_index[element].previousSibling = element;
    return;
  }
  const uint32_t first = parentEntry.firstChild;
  const uint32_t last = m_index[first].previousSibling;
  m_index[last].nextSibling = element;
  m_index[element].previousSibling = last;
  m_index[first].previousSibling = element;
}

// An element closed by an ancestor's end tag or by the end of the text ends with its start tag; its
// children become its following siblings. The whole list of children is spliced in at once; their
// parent links are settled after the parse, in one pass, so deep broken documents stay linear.
void IndexBuilder::CloseNotEnded(uint32_t element) {
  m_illFormed = true;
  tagXmlElement& entry = m_index[element];
  entry.length = m_index.StartTagLength(element);
  m_index.SetEndTagLength(element, 0);
  entry.levelFlags |= kXmlNotEnded;
  const uint32_t first = entry.firstChild;
  if (first == 0) return;
  m_movedElements = true;
  const uint32_t last = m_index[first].previousSibling;
  const uint32_t following = entry.nextSibling;
  entry.firstChild = 0;
  entry.nextSibling = first;
  m_index[first].previousSibling = element;
  m_index[last].nextSibling = following;
  if (following != 0) {
    m_index[following].previousSibling = last;
  } else {
    const uint32_t parentFirst = m_index[entry.parent].firstChild;
    m_index[parentFirst].previousSibling = last;
  }
}

// Parents come before their children, so one pass in document order gives every moved element the
// nearest ancestor that was closed properly, and every element its final depth.
void IndexBuilder::SettleMovedElements() {
  for (uint32_t i = 1; i < m_index.Count(); ++i) {
    tagXmlElement& entry = m_index[i];
    if (entry.parent != 0 && (m_index[entry.parent].levelFlags & kXmlNotEnded) != 0) {
      entry.parent = m_index[entry.parent].parent;
    }
    const uint32_t level =
        entry.parent == 0 ? 0
                          : std::min((m_index[entry.parent].levelFlags & kXmlLevelMask) + 1, kXmlLevelMask);
    entry.levelFlags = (entry.levelFlags & ~kXmlLevelMask) | level;
  }
}

}  // namespace

CXmlReader::CXmlReader() = default;
CXmlReader::~CXmlReader() = default;

bool CXmlReader::Load(const std::string& path) {
  m_index.Clear();
  Rewind();
  return LoadText(path, m_text, m_report, m_flags);
}

void CXmlReader::SetText(std::u16string text) {
  m_index.Clear();
  Rewind();
  m_text = std::move(text);
  m_report.clear();  // no load report for a text that was not loaded
}

XmlParseResult CXmlReader::Parse() {
  const std::u16string_view text = m_text;
  XmlParseResult result;
  bool illFormed = true;
  const bool tooLarge = text.size() > kMaxTextLength;
  if (tooLarge) {
    m_index.Reset(1);
    result = {XmlStatus::kTooLarge, kMaxTextLength, u"Document too large"};
  } else {
    m_index.Reset(text.size() / 64 + 8);
    m_index[0].length = static_cast<uint32_t>(text.size());
    IndexBuilder builder(text, m_index);
    result.description = builder.Run();
    result.offset = builder.ErrorOffset();
    illFormed = builder.IllFormed();
    if (illFormed) result.status = XmlStatus::kIllFormed;
  }
  const uint32_t root = m_index[0].firstChild;
  const uint32_t sibling = root != 0 ? m_index[root].nextSibling : 0;
  if (text.empty()) {
    result = {XmlStatus::kEmpty, 0, u"Empty document"};
  } else if (root == 0 && !tooLarge) {
    result = {XmlStatus::kNoRoot, 0, u"No root element"};
  } else if (sibling != 0) {
    result = {XmlStatus::kRootHasSibling, m_index[sibling].start, u"Root element has sibling"};
  }
  if (illFormed) m_index[0].levelFlags |= kXmlIllFormed;
  if (!result.description.empty()) {
    m_report = m_report.empty() ? result.description : m_report + u" " + result.description;
  }
  Rewind();
  return result;
}

void CXmlReader::Rewind() {
  m_parent = m_main = m_child = 0;
  m_nodeKind = m_nodeOffset = m_nodeLength = 0;
}

void CXmlReader::MoveTo(Index parent, Index main, Index child) {
  m_parent = parent;
  m_main = main;
  m_child = child;
  m_nodeKind = main != 0 ? uint32_t{kXmlElement} : 0;
  m_nodeOffset = m_nodeLength = 0;
}

bool CXmlReader::NextElement(std::u16string_view name) {
  if (m_index.Count() == 0) return false;
  Index candidate = m_main != 0 ? m_index[m_main].nextSibling : m_index[m_parent].firstChild;
  for (; candidate != 0; candidate = m_index[candidate].nextSibling) {
    if (name.empty() || XmlNameMatches(name, ElementName(candidate))) {
      MoveTo(m_index[candidate].parent, candidate, 0);
      return true;
    }
  }
  return false;
}

bool CXmlReader::NextChild(std::u16string_view name) {
  if (m_main == 0 && !NextElement()) return false;
  Index candidate = m_child != 0 ? m_index[m_child].nextSibling : m_index[m_main].firstChild;
  for (; candidate != 0; candidate = m_index[candidate].nextSibling) {
    if (name.empty() || XmlNameMatches(name, ElementName(candidate))) {
      const Index main = m_index[candidate].parent;
      MoveTo(m_index[main].parent, main, candidate);
      return true;
    }
  }
  return false;
}

void CXmlReader::EnterChild() {
  if (m_main == 0 || m_nodeKind != kXmlElement) return;
  MoveTo(m_main, m_child, 0);
}

const tagXmlElement* CXmlReader::Element(Index position) const {
  return position < m_index.Count() ? &m_index[position] : nullptr;
}

uint32_t CXmlReader::StartTagLength(Index position) const {
  return Valid(position) ? m_index.StartTagLength(position) : 0;
}

uint32_t CXmlReader::EndTagLength(Index position) const {
  return Valid(position) ? m_index.EndTagLength(position) : 0;
}

std::u16string_view CXmlReader::ElementName(Index position) const {
  if (!Valid(position)) return {};
  return XmlElementName(StartTag(position), 0);
}

std::u16string_view CXmlReader::StartTag(Index position) const {
  return std::u16string_view(m_text).substr(m_index[position].start, m_index.StartTagLength(position));
}

std::u16string CXmlReader::ElementText(Index position) const {
  if (!Valid(position)) return {};
  const tagXmlElement& entry = m_index[position];
  const uint32_t startTagLength = m_index.StartTagLength(position);
  if (entry.firstChild != 0 || entry.length <= startTagLength) return {};
  const size_t begin = size_t{entry.start} + startTagLength;
  const size_t end = size_t{entry.start} + entry.length - m_index.EndTagLength(position);
  if (end <= begin) return {};
  const std::u16string_view content = std::u16string_view(m_text).substr(begin, end - begin);
  std::u16string out;
  if (FindXmlChar(content, 0, u'<') == npos) {
    AppendDecodedText(out, content);
    return out;
  }
  // Comments, processing instructions and whitespace between them give nothing; CDATA is taken raw.
  for (size_t pos = 0; pos < content.size();) {
    const XmlNode node = ReadXmlNode(content, pos);
    if (node.kind == kXmlText) {
      AppendDecodedText(out, content.substr(node.offset, node.length));
    } else if (node.kind == kXmlCData) {
      const size_t rawBegin = std::min<size_t>(9, node.length - 3);  // after "<![CDATA["
      out.append(content.substr(node.offset + rawBegin, node.length - 3 - rawBegin));
    }
    pos = node.End();
  }
  return out;
}

std::u16string CXmlReader::Attribute(Index position, std::u16string_view name) const {
  if (!Valid(position)) return {};
  std::u16string_view value;
  if (!FindXmlAttribute(StartTag(position), name, value)) return {};
  return DecodeText(value);
}

std::u16string CXmlReader::ChildAttribute(std::u16string_view name) const {
  if (m_child == 0 || m_nodeKind != kXmlElement) return {};
  return Attribute(m_child, name);
}

std::vector<XmlAttribute> CXmlReader::Attributes(Index position) const {
  std::vector<XmlAttribute> attributes;
  if (!Valid(position)) return attributes;
  XmlAttributeReader reader(StartTag(position));
  XmlAttribute attribute;
  while (reader.Next(attribute)) attributes.push_back(attribute);
  return attributes;
}

}  // namespace j6
