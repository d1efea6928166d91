#include "text/xml_decode.h"

#include "text/html_entities.h"
#include "text/xml_tokenizer.h"

namespace j6 {

namespace {

constexpr size_t kMaxReferenceName = 9;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

char16_t Fold(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
}

int DigitValue(char16_t c, int base) {
  int value = 99;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
  return value < base ? value : -1;
}

bool IsNumberSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// "#65" or "#x41" (already folded), read as a standard string-to-number conversion reads it: leading
// whitespace, a sign, for hexadecimal an optional 0x, then digits up to the first other character.
// Negative numbers and numbers beyond U+10FFFF stand for no character and come out 0.
char32_t NumericReference(std::u16string_view name) {
  size_t i = 1;
  int base = 10;
  if (i < name.size() && name[i] == u'x') {
    base = 16;
    ++i;
  }
  while (i < name.size() && IsNumberSpace(name[i])) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == u'+' || name[i] == u'-')) negative = name[i++] == u'-';
  if (base == 16 && i + 2 < name.size() && name[i] == u'0' && name[i + 1] == u'x' &&
      DigitValue(name[i + 2], 16) >= 0) {
    i += 2;
  }
  char32_t value = 0;
  for (; i < name.size(); ++i) {
    const int digit = DigitValue(name[i], base);
    if (digit < 0) break;
    value = value * base + static_cast<char32_t>(digit);
    if (value > kMaxCodePoint) return 0;
  }
  return negative ? 0 : value;
}

void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

void AppendDecodedText(std::u16string& out, std::u16string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = FindXmlChar(text, i, u'&');
    if (amp == std::u16string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, amp - i));
    // Up to nine characters, below U+0080, before the ';'.
    char16_t folded[kMaxReferenceName];
    size_t length = 0;
    size_t semicolon = std::u16string_view::npos;
    for (size_t j = amp + 1; j < text.size(); ++j) {
      const char16_t c = text[j];
      if (c == u';') {
        semicolon = j;
        break;
      }
      if (c >= 0x80 || length == kMaxReferenceName) break;
      folded[length++] = Fold(c);
    }
    char32_t c = 0;
    if (semicolon != std::u16string_view::npos) {
      const std::u16string_view name(folded, length);
      c = length > 0 && name[0] == u'#' ? NumericReference(name)
                                        : HtmlEntityCodePoint(text.substr(amp + 1, length));
    }
    if (c == 0) {
      out.push_back(u'&');
      i = amp + 1;
      continue;
    }
    AppendCodePoint(out, c);
    i = semicolon + 1;
  }
}

std::u16string DecodeText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  AppendDecodedText(out, text);
  return out;
}

}  // namespace j6
