#include "core/key_layout.h"

#include <algorithm>
#include <limits>

#include "text/utf16.h"
#include "text/xml_reader.h"

namespace j6 {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string_view SkipBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Leading blanks, an optional sign, then decimal digits up to the first other character; no digits give
// 0 and numbers beyond the 32-bit range are held at its ends.
int32_t ParseDecimal(std::u16string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = std::min<int64_t>(value * 10 + (c - u'0'), int64_t{std::numeric_limits<int32_t>::max()} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

uint8_t ParseKeyCode(std::u16string_view text) {
  text = SkipBlanks(text);
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text.remove_prefix(2);
  // Only the low 8 bits are kept, so the digits before the last two cannot matter.
  uint32_t value = 0;
  for (char16_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return static_cast<uint8_t>(value);
}

KeyRect ParseKeyRect(std::u16string_view text) {
  std::u16string_view pieces[4];
  for (int i = 0; i < 3; ++i) {
    const size_t comma = text.find(u',');
    if (comma == std::u16string_view::npos) return {};
    pieces[i] = text.substr(0, comma);
    text.remove_prefix(comma + 1);
  }
  pieces[3] = text;
  return {ParseDecimal(pieces[0]), ParseDecimal(pieces[1]), ParseDecimal(pieces[2]), ParseDecimal(pieces[3])};
}

uint32_t ParseKeyStatus(std::u16string_view text) {
  return ParseDecimal(text) == 1 ? 1 : 0;
}

std::string KeyLayoutFilePath(std::string_view exeDir) {
  std::string path(exeDir);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + "ButtonPos.xml";
}

DataFileLoad LoadKeyLayoutFromReader(CXmlReader& reader, KeyLayout& layout, std::string_view path) {
  const XmlParseResult parsed = reader.Parse();
  if (!parsed) return {0, ParseFault(path, parsed)};
  // The root element may have any name; only its direct children named "key" count.
  if (!reader.NextElement()) return {0, std::string(path) + ": has no root element"};
  int count = 0;
  while (count < kKeyCount && reader.NextChild(u"key")) {
    tagButtonPos& key = layout[count++];
    key.name = reader.ChildAttribute(u"name");
    key.code = ParseKeyCode(reader.ChildAttribute(u"vkcode"));
    key.tip = reader.ChildAttribute(u"buttontip");
    key.rect = ParseKeyRect(reader.ChildAttribute(u"CRect"));
    key.kstatus = ParseKeyStatus(reader.ChildAttribute(u"kstatus"));
  }
  if (count < kKeyCount) {
    return {count, std::string(path) + ": holds " + std::to_string(count) + " keys where " +
                       std::to_string(kKeyCount) + " are expected"};
  }
  return {count, {}};
}

DataFileLoad LoadKeyLayoutFile(const std::string& path, KeyLayout& layout) {
  CXmlReader reader;
  if (!reader.Load(path)) return {0, path + ": cannot be read (" + Utf16ToUtf8(reader.Report()) + ")"};
  return LoadKeyLayoutFromReader(reader, layout, path);
}

DataFileLoad LoadKeyLayout(KeyLayout& layout, const std::string& exeDir) {
  if (exeDir.empty()) return {0, "ButtonPos.xml: the programs' folder is not known"};
  return LoadKeyLayoutFile(KeyLayoutFilePath(exeDir), layout);
}

}  // namespace j6
