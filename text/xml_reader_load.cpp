// CXmlReader::LoadText: a file of any common encoding into one UTF-16 text, with a report of what was
// found (mark, encoding, length, removed NULs, conversion) worded as the tools that read these reports
// expect.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "text/ascii.h"
#include "text/code_page.h"
#include "text/utf16.h"
#include "text/xml_reader.h"

namespace j6 {

namespace {

constexpr size_t kSniffLength = 1024;
// Offsets in the index are 32 bits wide; a larger file is refused as too large.
constexpr uint64_t kMaxFileLength = std::numeric_limits<int32_t>::max();

// The C library's message for an error number, first line only.
std::u16string ErrorMessage(int error) {
  std::string message = std::generic_category().message(error);
  message = message.substr(0, message.find_first_of("\r\n"));
  return Utf8ToUtf16(message);
}

std::u16string_view AttributeOf(std::u16string_view text, const XmlNode& node, std::u16string_view name) {
  std::u16string_view value;
  FindXmlAttribute(text.substr(node.offset, node.length), name, value, true);
  return value;
}

// The value after "charset" "=" in a Content-Type such as "text/html; charset=iso-8859-1".
std::u16string CharsetOf(std::u16string_view content) {
  std::vector<std::u16string_view> tokens;
  size_t i = 0;
  while (i < content.size()) {
    const char16_t c = content[i];
    if (IsXmlSpace(c) || c == u';' || c == u',' || c == u'"' || c == u'\'') {
      ++i;
    } else if (c == u'=') {
      tokens.push_back(content.substr(i++, 1));
    } else {
      const size_t begin = i;
      while (i < content.size() && !IsXmlSpace(content[i]) && content[i] != u';' && content[i] != u',' &&
             content[i] != u'=' && content[i] != u'"' && content[i] != u'\'') {
        ++i;
      }
      tokens.push_back(content.substr(begin, i - begin));
    }
  }
  for (size_t t = 0; t + 2 < tokens.size(); ++t) {
    if (EqualsIgnoringAsciiCase(tokens[t], u"charset") && tokens[t + 1] == u"=")
      return std::u16string(tokens[t + 2]);
  }
  return {};
}

// The encoding a document names for itself in its first bytes: the xml declaration, or for HTML the
// Content-Type meta element. Names are compared without regard to ASCII case.
std::u16string DeclaredEncoding(std::u16string_view text) {
  bool seenEndTag = false;
  bool seenStartTag = false;
  for (size_t pos = 0;;) {
    const XmlNode node = ReadXmlNode(text, pos);
    pos = node.End();
    switch (node.kind) {
      case kXmlEndOfDocument:
      case kXmlError:
        return {};
      case kXmlProcessingInstruction: {
        const std::u16string_view target = XmlElementName(text.substr(node.offset + 1, node.length - 1), 0);
        if (!seenEndTag && EqualsIgnoringAsciiCase(target, u"xml")) {
          return DecodeText(AttributeOf(text, node, u"encoding"));
        }
        break;
      }
      case kXmlEndTag:
        seenEndTag = true;
        if (EqualsIgnoringAsciiCase(text.substr(node.offset + 2, node.nameLength), u"head")) return {};
        break;
      case kXmlElement: {
        const std::u16string_view name = text.substr(node.offset + 1, node.nameLength);
        if (!seenStartTag) {
          seenStartTag = true;
          if (!EqualsIgnoringAsciiCase(name, u"html")) return {};
        } else if (EqualsIgnoringAsciiCase(name, u"meta") &&
                   EqualsIgnoringAsciiCase(DecodeText(AttributeOf(text, node, u"http-equiv")),
                                           u"Content-Type")) {
          return CharsetOf(DecodeText(AttributeOf(text, node, u"content")));
        }
        break;
      }
      default:
        break;
    }
  }
}

// The looser UTF-8 test of the original tools: a lead byte's bits 5, 4 and 3 give the number of bytes
// that follow, and each of them must have its top bit set. It stops at a NUL byte.
bool LooksLikeUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const uint8_t b = *p++;
    if (b == 0) return true;
    if (b < 0x80) continue;
    int following = 0;
    if ((b & 0x20) == 0) {
      following = 1;
    } else if ((b & 0x10) == 0) {
      following = 2;
    } else if ((b & 0x08) == 0) {
      following = 3;
    } else {
      return false;
    }
    for (; following > 0; --following) {
      if (p == end || (*p & 0x80) == 0) return false;
      ++p;
    }
  }
  return true;
}

// Removes NUL bytes; the count goes to the report.
size_t RemoveNulBytes(std::string_view bytes, std::string& kept) {
  kept.clear();
  kept.reserve(bytes.size());
  for (const char c : bytes) {
    if (c != '\0') kept.push_back(c);
  }
  return bytes.size() - kept.size();
}

size_t RemoveNulUnits(std::u16string& text) {
  const size_t before = text.size();
  text.erase(std::remove(text.begin(), text.end(), u'\0'), text.end());
  return before - text.size();
}

// The bytes as 16-bit units in the machine's order, copied through a small buffer so a large text is
// written once rather than cleared first; a last odd byte is left out.
std::u16string UnitsOf(std::string_view bytes) {
  constexpr size_t kChunk = 4096;
  char16_t buffer[kChunk];
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t done = 0; bytes.size() - done >= 2;) {
    const size_t count = std::min(kChunk, (bytes.size() - done) / 2);
    std::memcpy(buffer, bytes.data() + done, count * 2);
    units.append(buffer, count);
    done += count * 2;
  }
  return units;
}

struct Mark {
  std::string_view bytes;
  const char16_t* name;
  uint32_t flag;
};

constexpr Mark kMarks[] = {
    {"\xEF\xBB\xBF", u"UTF-8", CXmlReader::kFlagUtf8},
    {"\xFF\xFE", u"UTF-16LE", CXmlReader::kFlagUtf16Le},
    {"\xFE\xFF", u"UTF-16BE", CXmlReader::kFlagUtf16Be},
};

// The shared body of LoadText and LoadTextFromBytes. readError is the errno of a failed read, 0 when
// every byte was read.
bool Decode(std::string_view file, int readError, std::u16string& text, std::u16string& report,
            uint32_t& flags) {
  text.clear();
  const std::string_view sniff = file.substr(0, kSniffLength);
  const Mark* mark = nullptr;
  for (const Mark& candidate : kMarks) {
    if (sniff.substr(0, candidate.bytes.size()) == candidate.bytes) {
      mark = &candidate;
      break;
    }
  }
  std::u16string encoding;
  std::string_view rest = file;
  if (mark != nullptr) {
    encoding = mark->name;
    rest.remove_prefix(mark->bytes.size());
  } else {
    encoding = DeclaredEncoding(Utf8ToUtf16(sniff));
    if (encoding.empty() && !file.empty() && file[0] == '<') encoding = u"UTF-8";
  }
  std::u16string loadReport;
  if (!encoding.empty()) loadReport = encoding + (mark != nullptr ? u" BOM +" : u"") + u" ";

  std::u16string readReport;
  bool ok = true;
  if (readError != 0) {
    readReport = ErrorMessage(readError);
    ok = false;
  } else if (rest.empty()) {
    readReport = u"0 length ";
  } else if (mark != nullptr && mark->flag != CXmlReader::kFlagUtf8) {
    const size_t units = rest.size() / 2;
    text = UnitsOf(rest);
    if constexpr (std::endian::native == std::endian::big) {
      for (char16_t& unit : text) unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
    }
    readReport = u"length " + DecimalText(units) + u" ";
    if (const size_t nulls = RemoveNulUnits(text); nulls != 0) {
      readReport += u"(" + DecimalText(nulls) + u" nulls removed) ";
    }
    if (mark->flag == CXmlReader::kFlagUtf16Be) {
      for (char16_t& unit : text) unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
      readReport += u"endian swap ";
    }
    // A last odd byte is half a unit: it is marked rather than dropped unseen.
    if (rest.size() % 2 != 0) text.push_back(0xFFFD);
  } else {
    readReport = u"length " + DecimalText(rest.size()) + u" ";
    const uint32_t declaredCodePage = CodePageOf(encoding);
    // UTF-32 text is full of zero bytes that belong to its characters, so NULs are removed as characters
    // after the conversion instead of as bytes before it.
    const bool utf32 = declaredCodePage == kCodePageUtf32;
    std::string withoutNuls;
    std::string_view bytes = rest;
    if (!utf32 && std::memchr(rest.data(), 0, rest.size()) != nullptr) {
      const size_t nulls = RemoveNulBytes(rest, withoutNuls);
      readReport += u"(" + DecimalText(nulls) + u" nulls removed) ";
      bytes = withoutNuls;
    }
    if (encoding.empty()) {
      if (LooksLikeUtf8(bytes)) encoding = u"UTF-8";
      readReport += u"(used UTF-8 detection) ";
    }
    bool readAsAnsi = false;
    text = CodePageToUtf16(bytes, CodePageOf(encoding), readAsAnsi);
    // Read as the ANSI code page for want of a converter: the report says so rather than pass it off.
    if (readAsAnsi) readReport += u"(no converter for " + encoding + u", read as ANSI) ";
    if (utf32) {
      if (const size_t nulls = RemoveNulUnits(text); nulls != 0) {
        readReport += u"(" + DecimalText(nulls) + u" nulls removed) ";
      }
    }
    readReport += u"to " + DecimalText(text.size()) + u" wide chars ";
  }
  if (loadReport.empty()) loadReport = encoding.empty() ? u"ANSI " : encoding + u" ";
  report = loadReport + readReport;
  flags = mark != nullptr ? mark->flag : 0;
  if (!ok) text.clear();
  return ok;
}

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads a whole file with the standard library alone; readError receives the errno of a read that
// failed part way.
bool ReadFile(const std::string& path, std::string& bytes, int& readError, int& openError) {
  const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    openError = errno;
    return false;
  }
  readError = 0;
  // Only as many bytes as the length taken at the start: a file that grows meanwhile cannot keep the load
  // going. Devices and pipes report no length and read as empty, as their size of 0 always did.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  uintmax_t length = 0;
  if (ec) {
    readError = ec.value();
  } else if (std::filesystem::is_directory(status)) {
    readError = EISDIR;
  } else if (std::filesystem::is_regular_file(status)) {
    length = std::filesystem::file_size(path, ec);
    if (ec) readError = ec.value();
  }
  if (readError == 0 && length > kMaxFileLength) readError = EFBIG;
  if (readError != 0) return true;
  bytes.resize(static_cast<size_t>(length));
  errno = 0;
  const size_t done = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) readError = errno != 0 ? errno : EIO;
  bytes.resize(done);  // less when the file shrank
  return true;
}

}  // namespace

bool CXmlReader::LoadText(const std::string& path, std::u16string& text, std::u16string& report,
                          uint32_t& flags) {
  std::string bytes;
  int readError = 0;
  int openError = 0;
  if (!ReadFile(path, bytes, readError, openError)) {
    text.clear();
    report = ErrorMessage(openError);
    return false;
  }
  if (readError != 0) bytes.clear();
  return Decode(bytes, readError, text, report, flags);
}

bool CXmlReader::LoadTextFromBytes(std::span<const uint8_t> bytes, std::u16string& text,
                                   std::u16string& report, uint32_t& flags) {
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return Decode(file, 0, text, report, flags);
}

}  // namespace j6
