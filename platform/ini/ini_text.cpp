#include "platform/ini/ini_text.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/utf16.h"

namespace j6 {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names are ASCII in every caller; letters outside ASCII compare exactly.
bool SameName(std::string_view utf8, std::u16string_view name) {
  return EqualsIgnoringAsciiCase(Utf8ToUtf16(utf8), name);
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
    return value.substr(1, value.size() - 2);
  return value;
}

// One line of the file: [begin, contentEnd) without its line break, next = start of the following line.
struct Line {
  size_t begin = 0;
  size_t contentEnd = 0;
  size_t next = 0;
};

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // the key's raw value text, trimmed
  size_t equalsAt = 0;     // offset of the key's "=" in the file
  size_t contentEnd = 0;   // end of the line without its break
};

ParsedLine Parse(std::string_view text, const Line& line) {
  const std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
  const std::string_view trimmed = Trim(content);
  ParsedLine parsed;
  if (!trimmed.empty() && trimmed.front() == '[') {
    const size_t close = trimmed.rfind(']');
    if (close != std::string_view::npos) {
      parsed.kind = LineKind::kSection;
      parsed.name = Trim(trimmed.substr(1, close - 1));
      return parsed;
    }
  }
  const size_t equals = content.find('=');
  if (equals != std::string_view::npos) {
    parsed.kind = LineKind::kKey;
    parsed.name = Trim(content.substr(0, equals));
    parsed.value = Trim(content.substr(equals + 1));
    parsed.equalsAt = line.begin + equals;
    parsed.contentEnd = line.contentEnd;
  }
  return parsed;
}

// Walks the lines in file order, past a leading byte-order mark.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  size_t pos = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    const size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) {
      line.contentEnd = line.next = text.size();
    } else {
      line.contentEnd = newline > pos && text[newline - 1] == '\r' ? newline - 1 : newline;
      line.next = newline + 1;
    }
    if (!visit(line, Parse(text, line))) return;
    pos = line.next;
  }
}

// Where a key lives, or where it would be added.
struct Location {
  std::optional<ParsedLine> key;        // the first matching key line
  std::optional<Line> lastSectionLine;  // the last non-blank line of the first matching section
};

Location Locate(std::string_view text, std::u16string_view section, std::u16string_view key) {
  Location found;
  bool inSection = false;
  bool firstSectionDone = false;
  ForEachLine(text, [&](const Line& line, const ParsedLine& parsed) {
    if (parsed.kind == LineKind::kSection) {
      if (inSection) firstSectionDone = true;
      inSection = SameName(parsed.name, section);
      if (inSection && !firstSectionDone) found.lastSectionLine = line;
      return true;
    }
    if (!inSection) return true;
    if (!firstSectionDone && !Trim(text.substr(line.begin, line.contentEnd - line.begin)).empty())
      found.lastSectionLine = line;
    if (parsed.kind == LineKind::kKey && SameName(parsed.name, key)) {
      found.key = parsed;
      return false;
    }
    return true;
  });
  return found;
}

bool HasAny(std::u16string_view s, std::u16string_view chars) {
  return s.find_first_of(chars) != std::u16string_view::npos;
}

bool HasOuterBlank(std::u16string_view s) {
  auto blank = [](char16_t c) { return c < 0x80 && IsBlank(static_cast<char>(c)); };
  return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// A value that reading would trim or unquote is written inside quotes, so it reads back as given.
// Values are paths: their bytes are kept whether or not they are UTF-8.
std::string EncodeValue(std::u16string_view value) {
  std::string utf8 = Utf16ToUtf8KeepingBytes(value);
  if (HasOuterBlank(value) || Unquote(utf8).size() != utf8.size()) utf8 = '"' + utf8 + '"';
  return utf8;
}

std::string_view LineBreakOf(std::string_view text) {
  const size_t newline = text.find('\n');
  return (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') ? "\r\n" : "\n";
}

}  // namespace

std::optional<std::u16string> FindIniValue(std::string_view text, std::u16string_view section,
                                           std::u16string_view key) {
  const Location found = Locate(text, section, key);
  if (!found.key) return std::nullopt;
  return Utf8ToUtf16KeepingBytes(Unquote(found.key->value));
}

bool SetIniValue(std::string& text, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value) {
  static constexpr std::u16string_view kBreaks{u"\r\n\0", 3};
  if (key.empty() || HasAny(key, kBreaks) || HasAny(key, u"=") || key.front() == u'[' || HasOuterBlank(key))
    return false;
  if (HasAny(section, kBreaks) || HasAny(section, u"]") || HasOuterBlank(section)) return false;
  if (HasAny(value, kBreaks)) return false;

  const std::string encoded = EncodeValue(value);
  const Location found = Locate(text, section, key);
  if (found.key) {
    const size_t valueStart = found.key->equalsAt + 1;
    text.replace(valueStart, found.key->contentEnd - valueStart, encoded);
    return true;
  }

  const std::string lineBreak(LineBreakOf(text));
  const std::string keyLine = Utf16ToUtf8(key) + "=" + encoded + lineBreak;
  if (found.lastSectionLine) {
    const Line& after = *found.lastSectionLine;
    const bool hasBreak = after.next > after.contentEnd;
    text.insert(after.next, hasBreak ? keyLine : lineBreak + keyLine);
    return true;
  }
  if (!text.empty() && text.back() != '\n') text += lineBreak;
  // Appended piece by piece: GCC 12 at -O3 reports a false overlap for "[" + std::string.
  text.append("[").append(Utf16ToUtf8(section)).append("]").append(lineBreak).append(keyLine);
  return true;
}

}  // namespace j6
