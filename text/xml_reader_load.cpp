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

// What the first bytes of a text say about it: its byte-order mark, and the encoding the mark, the
// document's own declaration or a leading '<' names (empty when none does).
struct Sniffed {
  const Mark* mark = nullptr;
  std::u16string encoding;
  size_t MarkLength() const { return mark != nullptr ? mark->bytes.size() : 0; }
};

Sniffed Sniff(std::string_view head) {
  const std::string_view sniff = head.substr(0, kSniffLength);
  Sniffed found;
  for (const Mark& candidate : kMarks) {
    if (sniff.substr(0, candidate.bytes.size()) == candidate.bytes) {
      found.mark = &candidate;
      break;
    }
  }
  if (found.mark != nullptr) {
    found.encoding = found.mark->name;
  } else {
    found.encoding = DeclaredEncoding(Utf8ToUtf16(sniff));
    if (found.encoding.empty() && !head.empty() && head[0] == '<') found.encoding = u"UTF-8";
  }
  return found;
}

std::u16string LoadReportOf(const Sniffed& sniffed) {
  if (sniffed.encoding.empty()) return {};
  return sniffed.encoding + (sniffed.mark != nullptr ? u" BOM +" : u"") + u" ";
}

// The shared body of LoadText and LoadTextFromBytes. readError is the errno of a failed read, 0 when
// every byte was read.
bool Decode(std::string_view file, int readError, std::u16string& text, std::u16string& report,
            uint32_t& flags) {
  text.clear();
  const Sniffed sniffed = Sniff(file);
  const Mark* const mark = sniffed.mark;
  std::u16string encoding = sniffed.encoding;
  const std::string_view rest = file.substr(sniffed.MarkLength());
  std::u16string loadReport = LoadReportOf(sniffed);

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

// A file read chunk by chunk, up to the length it had when it was opened: a file that grows meanwhile
// cannot keep the load going, one that shrinks ends early.
class FileReader {
 public:
  // openError receives the errno of a file that cannot be opened; Error() that of a length that cannot be
  // taken, a folder or a file too large, and later of a failed read.
  bool Open(const std::string& path, int& openError) {
    m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!m_file) {
      openError = errno;
      return false;
    }
    std::setvbuf(m_file.get(), nullptr, _IONBF, 0);  // every read is large: no copy through stdio's buffer
    // Devices and pipes report no length and read as empty, as their size of 0 always did.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) {
      m_error = ec.value();
    } else if (std::filesystem::is_directory(status)) {
      m_error = EISDIR;
    } else if (std::filesystem::is_regular_file(status)) {
      m_left = std::filesystem::file_size(path, ec);
      if (ec) m_error = ec.value();
    }
    if (m_error == 0 && m_left > kMaxFileLength) m_error = EFBIG;
    if (m_error != 0) m_left = 0;
    m_length = m_left;
    return true;
  }

  uint64_t Length() const { return m_length; }
  int Error() const { return m_error; }
  bool AtEnd() const { return m_left == 0 || m_error != 0; }

  // Appends up to count bytes at out's end (fewer at the end of the file); false after a failed read.
  bool ReadInto(std::string& out, size_t count) {
    count = static_cast<size_t>(std::min<uint64_t>(count, m_left));
    if (count == 0 || m_error != 0) return m_error == 0;
    const size_t before = out.size();
    out.resize(before + count);
    errno = 0;
    const size_t done = std::fread(out.data() + before, 1, count, m_file.get());
    out.resize(before + done);
    if (std::ferror(m_file.get())) {
      m_error = errno != 0 ? errno : EIO;
      return false;
    }
    m_left = done < count ? 0 : m_left - done;  // short: the file shrank
    return true;
  }

  // The rest of the file at out's end.
  bool ReadRest(std::string& out) {
    out.reserve(out.size() + static_cast<size_t>(m_left));
    return ReadInto(out, static_cast<size_t>(m_left));
  }

 private:
  std::unique_ptr<std::FILE, CloseFile> m_file;
  uint64_t m_length = 0;
  uint64_t m_left = 0;
  int m_error = 0;
};

// Removes the NUL bytes of bytes[from..] in place; returns how many there were.
size_t RemoveNulBytesFrom(std::string& bytes, size_t from) {
  if (bytes.find('\0', from) == std::string::npos) return 0;
  const auto kept = std::remove(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end(), '\0');
  const size_t removed = static_cast<size_t>(bytes.end() - kept);
  bytes.erase(kept, bytes.end());
  return removed;
}

// A UTF-8 file converted as it is read, chunk by chunk: the same text and report as Decode gives for
// its bytes, without holding them all. NULs go chunk by chunk; a sequence cut by a chunk's end waits for
// the next one, so what the converter sees is the file's bytes without their NULs, as in Decode.
bool StreamUtf8(FileReader& file, std::string& chunk, size_t chunkBytes, const Sniffed& sniffed,
                std::u16string& text, std::u16string& report, uint32_t& flags) {
  const size_t markLength = sniffed.MarkLength();
  text.reserve(static_cast<size_t>(file.Length()) - markLength);
  uint64_t length = chunk.size() - markLength;
  size_t nulls = RemoveNulBytesFrom(chunk, markLength);
  size_t from = markLength;
  for (;;) {
    const bool last = file.AtEnd();
    from += AppendUtf8ToUtf16(text, std::string_view(chunk).substr(from), last);
    if (last) break;
    chunk.erase(0, from);  // at most the three bytes of a cut sequence are left
    from = 0;
    const size_t kept = chunk.size();
    if (!file.ReadInto(chunk, chunkBytes)) return false;
    length += chunk.size() - kept;
    nulls += RemoveNulBytesFrom(chunk, kept);
  }
  std::u16string readReport = u"length " + DecimalText(length) + u" ";
  if (nulls != 0) readReport += u"(" + DecimalText(nulls) + u" nulls removed) ";
  readReport += u"to " + DecimalText(text.size()) + u" wide chars ";
  report = LoadReportOf(sniffed) + readReport;
  flags = sniffed.mark != nullptr ? sniffed.mark->flag : 0;
  return true;
}

// A UTF-16 file with its mark, its units taken as they are read: NUL units removed, big-endian units
// swapped, a last odd byte marked, with the report Decode gives.
bool StreamUtf16(FileReader& file, std::string& chunk, size_t chunkBytes, const Sniffed& sniffed,
                 std::u16string& text, std::u16string& report, uint32_t& flags) {
  const bool bigEndian = sniffed.mark->flag == CXmlReader::kFlagUtf16Be;
  text.reserve(static_cast<size_t>(file.Length() / 2));
  size_t from = sniffed.MarkLength();
  uint64_t length = chunk.size() - from;
  size_t nulls = 0;
  for (;;) {
    const size_t units = (chunk.size() - from) / 2;
    const auto* p = reinterpret_cast<const uint8_t*>(chunk.data() + from);
    const size_t before = text.size();
    text.resize(before + units);
    char16_t* w = text.data() + before;
    for (size_t i = 0; i < units; ++i, p += 2) {
      const auto unit = static_cast<char16_t>(bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
      *w = unit;
      w += unit != 0;
    }
    const size_t kept = static_cast<size_t>(w - text.data());
    nulls += before + units - kept;
    text.resize(kept);
    chunk.erase(0, from + units * 2);  // an odd byte waits for its other half
    from = 0;
    if (file.AtEnd()) break;
    const size_t held = chunk.size();
    if (!file.ReadInto(chunk, chunkBytes)) return false;
    length += chunk.size() - held;
  }
  std::u16string readReport = u"length " + DecimalText(length / 2) + u" ";
  if (nulls != 0) readReport += u"(" + DecimalText(nulls) + u" nulls removed) ";
  if (bigEndian) readReport += u"endian swap ";
  // A last odd byte is half a unit: it is marked rather than dropped unseen.
  if (!chunk.empty()) text.push_back(0xFFFD);
  report = LoadReportOf(sniffed) + readReport;
  flags = sniffed.mark->flag;
  return true;
}

}  // namespace

bool LoadTextInChunks(const std::string& path, size_t chunkBytes, std::u16string& text,
                      std::u16string& report, uint32_t& flags) {
  FileReader file;
  int openError = 0;
  if (!file.Open(path, openError)) {
    text.clear();
    report = ErrorMessage(openError);
    return false;
  }
  // What went wrong before or while reading loses the whole text: the report is the one for no bytes.
  const auto failed = [&] { return Decode({}, file.Error(), text, report, flags); };
  if (file.Error() != 0) return failed();
  std::string chunk;
  chunk.reserve(std::max(chunkBytes, kSniffLength) + 4);
  while (chunk.size() < kSniffLength && !file.AtEnd()) {
    if (!file.ReadInto(chunk, std::max(chunkBytes, kSniffLength) - chunk.size())) return failed();
  }
  if (file.AtEnd()) return Decode(chunk, 0, text, report, flags);  // all of it in one chunk

  // UTF-8 and UTF-16 with a mark, what the programs' files are, are converted as they are read; any other
  // encoding is converted as a whole.
  const Sniffed sniffed = Sniff(chunk);
  text.clear();
  bool ok = true;
  if (sniffed.mark != nullptr && sniffed.mark->flag != CXmlReader::kFlagUtf8) {
    ok = StreamUtf16(file, chunk, chunkBytes, sniffed, text, report, flags);
  } else if (const uint32_t codePage = CodePageOf(sniffed.encoding);
             !sniffed.encoding.empty() &&
             (codePage == kCodePageUtf8 || codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be)) {
    ok = StreamUtf8(file, chunk, chunkBytes, sniffed, text, report, flags);
  } else {
    if (!file.ReadRest(chunk)) return failed();
    return Decode(chunk, 0, text, report, flags);
  }
  if (!ok) {
    text = std::u16string();  // the memory of what was converted goes too
    return failed();
  }
  return true;
}

bool CXmlReader::LoadText(const std::string& path, std::u16string& text, std::u16string& report,
                          uint32_t& flags) {
  return LoadTextInChunks(path, kLoadChunkBytes, text, report, flags);
}

bool CXmlReader::LoadTextFromBytes(std::span<const uint8_t> bytes, std::u16string& text,
                                   std::u16string& report, uint32_t& flags) {
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return Decode(file, 0, text, report, flags);
}

}  // namespace j6
