#include "text/xml_tokenizer.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/ascii.h"

namespace j6 {

namespace {

constexpr size_t npos = std::u16string_view::npos;

XmlNode MakeNode(uint32_t kind, size_t offset, size_t end) {
  XmlNode node;
  node.kind = kind;
  node.offset = offset;
  node.length = end - offset;
  return node;
}

// A broken node runs to the next '>' (inclusive), or to the end of the text when there is none.
XmlNode ErrorNode(std::u16string_view text, size_t pos, XmlError error) {
  const size_t close = FindXmlChar(text, pos + 1, u'>');
  XmlNode node = MakeNode(kXmlError, pos, close == npos ? text.size() : close + 1);
  node.error = error;
  return node;
}

XmlNode Unterminated(std::u16string_view text, size_t pos, uint32_t kind) {
  XmlNode node = MakeNode(kXmlError, pos, text.size());
  node.error = XmlError::kUnterminated;
  node.unterminatedKind = kind;
  return node;
}

// A node that ends with a fixed sequence such as "-->", searched for from `from`.
XmlNode Delimited(std::u16string_view text, size_t pos, size_t from, std::u16string_view close,
                  uint32_t kind) {
  const size_t at = from <= text.size() ? text.find(close, from) : npos;
  if (at == npos) return Unterminated(text, pos, kind);
  return MakeNode(kind, pos, at + close.size());
}

// A document type declaration ends at the first '>' at its own level: an internal subset in brackets,
// declarations, comments, processing instructions and quoted strings inside it are stepped over.
XmlNode ReadDoctype(std::u16string_view text, size_t pos) {
  size_t depth = 0;
  size_t i = pos + 2;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\'') {
      const size_t close = FindXmlChar(text, i + 1, c);
      if (close == npos) break;
      i = close + 1;
      continue;
    }
    if (c == u'<' && text.substr(i, 4) == u"<!--") {
      const size_t close = text.find(u"-->", i + 4);
      if (close == npos) break;
      i = close + 3;
      continue;
    }
    if (c == u'<' && text.substr(i, 2) == u"<?") {
      const size_t close = text.find(u"?>", i + 2);
      if (close == npos) break;
      i = close + 2;
      continue;
    }
    if (c == u'<' || c == u'[') {
      ++depth;
    } else if (c == u']') {
      if (depth > 0) --depth;
    } else if (c == u'>') {
      if (depth == 0) return MakeNode(kXmlDoctype, pos, i + 1);
      --depth;
    }
    ++i;
  }
  return Unterminated(text, pos, kXmlDoctype);
}

// <!ELEMENT, <!ATTLIST and <!NOTATION end at the next '>' outside quotes.
XmlNode ReadDeclaration(std::u16string_view text, size_t pos) {
  for (size_t i = pos + 2; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\'') {
      const size_t close = FindXmlChar(text, i + 1, c);
      if (close == npos) break;
      i = close;
    } else if (c == u'>') {
      return MakeNode(kXmlDoctype, pos, i + 1);
    }
  }
  return Unterminated(text, pos, kXmlDoctype);
}

size_t TagNameEnd(std::u16string_view text, size_t from, size_t limit) {
  size_t i = from;
  while (i < limit && !IsXmlSpace(text[i]) && text[i] != u'/' && text[i] != u'>') ++i;
  return i;
}

size_t FindTagDelimiter(std::u16string_view text, size_t pos) {
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi16(u'>');
  const __m128i dq = _mm_set1_epi16(u'"');
  const __m128i sq = _mm_set1_epi16(u'\'');
  while (pos + 8 <= text.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, gt), _mm_cmpeq_epi16(v, dq)), _mm_cmpeq_epi16(v, sq));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return pos + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1);
    pos += 8;
  }
#endif
  for (; pos < text.size(); ++pos) {
    const char16_t c = text[pos];
    if (c == u'>' || c == u'"' || c == u'\'') return pos;
  }
  return npos;
}

// A start tag ends at the first '>' outside a quoted value; a quote opens a value only after '='.
XmlNode ReadStartTag(std::u16string_view text, size_t pos) {
  size_t i = pos + 1;
  for (;;) {
    const size_t at = FindTagDelimiter(text, i);
    if (at == npos) return Unterminated(text, pos, kXmlElement);
    const char16_t c = text[at];
    if (c == u'>') {
      XmlNode node = MakeNode(kXmlElement, pos, at + 1);
      const size_t nameEnd = TagNameEnd(text, pos + 1, at);
      node.nameLength = nameEnd - (pos + 1);
      if (text[at - 1] == u'/') {
        // <a/>, <a /> and <a b="1"/> are empty; in <a b=1/> the '/' belongs to the value.
        const char16_t before = text[at - 2];
        node.emptyElement = at - 1 == nameEnd || IsXmlSpace(before) || before == u'"' || before == u'\'';
      }
      return node;
    }
    size_t back = at;
    while (back > pos + 1 && IsXmlSpace(text[back - 1])) --back;
    if (back > pos + 1 && text[back - 1] == u'=') {
      const size_t close = FindXmlChar(text, at + 1, c);
      if (close == npos) return Unterminated(text, pos, kXmlElement);
      i = close + 1;
    } else {
      i = at + 1;
    }
  }
}

// Text runs up to the next '<' (exclusive) or the next '>' (inclusive).
XmlNode ReadText(std::u16string_view text, size_t pos) {
  size_t end = pos;
  bool blank = true;
  while (end < text.size()) {
    const char16_t c = text[end];
    if (c == u'<') break;
    ++end;
    if (c == u'>') {
      blank = false;
      break;
    }
    if (!IsXmlSpace(c)) blank = false;
  }
  return MakeNode(blank ? kXmlWhitespace : kXmlText, pos, end);
}

bool IsElementNameEnd(char16_t c) {
  switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'<':
    case u'>':
    case u'=':
    case u'\\':
    case u'/':
    case u'?':
    case u'!':
    case u'"':
    case u'\'':
    case u';':
      return true;
    default:
      return false;
  }
}

}  // namespace

size_t FindXmlChar(std::u16string_view text, size_t pos, char16_t c) {
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
  while (pos + 8 <= text.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, needle));
    if (mask != 0) return pos + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1);
    pos += 8;
  }
#endif
  for (; pos < text.size(); ++pos) {
    if (text[pos] == c) return pos;
  }
  return npos;
}

XmlNode ReadXmlMarkup(std::u16string_view text, size_t pos) {
  const size_t n = text.size();
  if (pos + 1 >= n) return Unterminated(text, pos, 0);
  const char16_t c = text[pos + 1];
  if (c == u'/') {
    const size_t close = FindXmlChar(text, pos + 2, u'>');
    if (close == npos) return Unterminated(text, pos, kXmlEndTag);
    XmlNode node = MakeNode(kXmlEndTag, pos, close + 1);
    node.nameLength = TagNameEnd(text, pos + 2, close) - (pos + 2);
    return node;
  }
  if (c == u'?') return Delimited(text, pos, pos + 2, u"?>", kXmlProcessingInstruction);
  if (c == u'!') {
    if (pos + 2 >= n) return Unterminated(text, pos, 0);
    switch (text[pos + 2]) {
      case u'-':
        if (pos + 3 >= n) return Unterminated(text, pos, 0);
        if (text[pos + 3] != u'-') return ErrorNode(text, pos, XmlError::kCommentTag);
        return Delimited(text, pos, pos + 4, u"-->", kXmlComment);
      case u'[':
        if (pos + 3 >= n) return Unterminated(text, pos, 0);
        if (text[pos + 3] != u'C') return ErrorNode(text, pos, XmlError::kTag);
        return Delimited(text, pos, pos + 4, u"]]>", kXmlCData);
      case u'D':
        return ReadDoctype(text, pos);
      case u'E':
      case u'A':
      case u'N':
        return ReadDeclaration(text, pos);
      default:
        return ErrorNode(text, pos, XmlError::kBangTag);
    }
  }
  if (IsXmlNameStart(c)) return ReadStartTag(text, pos);
  return ErrorNode(text, pos, XmlError::kTagNameCharacter);
}

XmlNode ReadXmlNode(std::u16string_view text, size_t pos) {
  if (pos >= text.size()) {
    XmlNode end;
    end.offset = text.size();
    return end;
  }
  if (text[pos] == u'<') return ReadXmlMarkup(text, pos);
  return ReadText(text, pos);
}

std::u16string XmlErrorText(const XmlNode& node) {
  const char16_t* word = u"tag";
  switch (node.error) {
    case XmlError::kNone:
      return {};
    case XmlError::kTagNameCharacter:
      word = u"tag name character";
      break;
    case XmlError::kBangTag:
      word = u"! tag";
      break;
    case XmlError::kCommentTag:
      word = u"comment tag";
      break;
    case XmlError::kTag:
      word = u"tag";
      break;
    case XmlError::kUnterminated: {
      const char16_t* kind = u"tag";
      switch (node.unterminatedKind) {
        case kXmlElement:
          kind = u"Element tag";
          break;
        case kXmlEndTag:
          kind = u"Element end tag";
          break;
        case kXmlCData:
          kind = u"CDATA Section";
          break;
        case kXmlProcessingInstruction:
          kind = u"Processing instruction";
          break;
        case kXmlComment:
          kind = u"Comment";
          break;
        case kXmlDoctype:
          kind = u"Doctype";
          break;
        default:
          break;
      }
      return std::u16string(kind) + u" at offset " + DecimalText(node.offset) + u" unterminated";
    }
  }
  return u"Incorrect " + std::u16string(word) + u" at offset " + DecimalText(node.offset);
}

std::u16string_view XmlElementName(std::u16string_view text, size_t tagStart) {
  size_t begin = tagStart + 1;
  while (begin < text.size() && IsXmlSpace(text[begin])) ++begin;
  size_t end = begin;
  while (end < text.size() && !IsElementNameEnd(text[end])) ++end;
  return text.substr(std::min(begin, text.size()), end - std::min(begin, end));
}

bool XmlNameMatches(std::u16string_view wanted, std::u16string_view token, bool ignoreCase) {
  if (wanted.size() < token.size()) return false;
  const std::u16string_view head = wanted.substr(0, token.size());
  if (ignoreCase ? !EqualsIgnoringAsciiCase(head, token) : head != token) return false;
  if (wanted.size() == token.size()) return true;
  const char16_t next = wanted[token.size()];
  return next == u' ' || next == u'=' || next == u'/' || next == u'[' || next == u']';
}

XmlAttributeReader::XmlAttributeReader(std::u16string_view tag) : m_tag(tag), m_pos(1) {
  if (m_pos < m_tag.size() && m_tag[m_pos] == u'?') ++m_pos;
  SkipSpace();
  while (m_pos < m_tag.size() && !IsElementNameEnd(m_tag[m_pos])) ++m_pos;  // the tag name
}

void XmlAttributeReader::SkipSpace() {
  while (m_pos < m_tag.size() && IsXmlSpace(m_tag[m_pos])) ++m_pos;
}

bool XmlAttributeReader::Next(XmlAttribute& attribute) {
  const size_t n = m_tag.size();
  SkipSpace();
  if (m_pos >= n) return false;
  char16_t c = m_tag[m_pos];
  if (c == u'/' || c == u'>' || c == u'?') return false;
  const size_t nameStart = m_pos;
  while (m_pos < n) {
    c = m_tag[m_pos];
    if (c == u'=' || IsXmlSpace(c) || c == u'>' || c == u'/' || c == u'?') break;
    ++m_pos;
  }
  attribute.name = m_tag.substr(nameStart, m_pos - nameStart);
  SkipSpace();
  if (m_pos >= n || m_tag[m_pos] != u'=') {
    attribute.value = attribute.name;  // written without '=': the name is its own value
    return true;
  }
  ++m_pos;
  SkipSpace();
  if (m_pos < n && (m_tag[m_pos] == u'"' || m_tag[m_pos] == u'\'')) {
    const char16_t quote = m_tag[m_pos++];
    size_t close = FindXmlChar(m_tag, m_pos, quote);
    if (close == npos) close = n;
    attribute.value = m_tag.substr(m_pos, close - m_pos);
    m_pos = std::min(close + 1, n);
    return true;
  }
  const size_t valueStart = m_pos;
  while (m_pos < n && !IsXmlSpace(m_tag[m_pos]) && m_tag[m_pos] != u'>') ++m_pos;
  attribute.value = m_tag.substr(valueStart, m_pos - valueStart);
  return true;
}

bool FindXmlAttribute(std::u16string_view tag, std::u16string_view wanted, std::u16string_view& value,
                      bool ignoreCase) {
  XmlAttributeReader reader(tag);
  XmlAttribute attribute;
  while (reader.Next(attribute)) {
    if (XmlNameMatches(wanted, attribute.name, ignoreCase)) {
      value = attribute.value;
      return true;
    }
  }
  return false;
}

}  // namespace j6
