// Loading: byte-order marks, declared encodings, the UTF-8 test, NUL removal, the load report's exact
// wording, files that are missing or unreadable, and the conversion of code pages.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "text/code_page.h"
#include "text/utf16.h"
#include "text/xml_reader.h"

namespace j6 {
namespace {

struct Loaded {
  bool ok = false;
  std::u16string text;
  std::u16string report;
  uint32_t flags = 0xDEAD;
};

Loaded LoadBytes(std::string_view bytes) {
  Loaded loaded;
  loaded.ok =
      CXmlReader::LoadTextFromBytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                    loaded.text, loaded.report, loaded.flags);
  return loaded;
}

std::filesystem::path Sandbox() {
  const char* sandbox = std::getenv("J6_TEST_SANDBOX");
  std::filesystem::path dir = sandbox != nullptr ? sandbox : std::filesystem::temp_directory_path();
  dir /= "xml_load";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteFile(const std::string& name, std::string_view bytes) {
  const std::filesystem::path path = Sandbox() / name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

TEST(XmlLoad, MarksDeclarationsAndDetection) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
    std::u16string report;
    uint32_t flags;
  };
  const std::string isoDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const std::string utf8Declaration = "<?xml version='1.0' encoding='utf-8'?>";
  const std::string unknownDeclaration = "<?xml version=\"1.0\" encoding=\"x-no-such\"?>";
  const Case cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", u"<a>\u00E9</a>",
       u"UTF-8 BOM + length 9 to 8 wide chars ", 0x04},
      {"UTF-16LE mark", std::string("\xFF\xFE<\0a\0>\0", 8), u"<a>", u"UTF-16LE BOM + length 3 ", 0x01},
      {"UTF-16BE mark", std::string("\xFE\xFF\0<\0a\0>", 8), u"<a>", u"UTF-16BE BOM + length 3 endian swap ",
       0x80},
      {"UTF-16 NUL units", std::string("\xFF\xFE<\0\0\0a\0", 8), u"<a",
       u"UTF-16LE BOM + length 3 (1 nulls removed) ", 0x01},
      {"UTF-16BE NULs and swap", std::string("\xFE\xFF\0<\0\0\x20\xAC", 8), u"<\u20AC",
       u"UTF-16BE BOM + length 3 (1 nulls removed) endian swap ", 0x80},
      {"declared ISO-8859-1", isoDeclaration + "<a>\xE9\x80</a>",
       Widen(isoDeclaration) + u"<a>\u00E9\u0080</a>", u"ISO-8859-1 length 52 to 52 wide chars ", 0},
      {"declared utf-8 in lower case", utf8Declaration + "<a>\xC3\xA9</a>",
       Widen(utf8Declaration) + u"<a>\u00E9</a>", u"utf-8 length 47 to 46 wide chars ", 0},
      {"unknown name: Windows-1252", unknownDeclaration + "<a>\x80\x81</a>",
       Widen(unknownDeclaration) + u"<a>\u20AC\u0081</a>", u"x-no-such length 51 to 51 wide chars ", 0},
      {"no mark, starts with <", "<a>\xC3\xA9</a>", u"<a>\u00E9</a>", u"UTF-8 length 9 to 8 wide chars ", 0},
      {"no mark, valid UTF-8", "x \xC3\xA9", u"x \u00E9",
       u"UTF-8 length 4 (used UTF-8 detection) to 3 wide chars ", 0},
      {"no mark, not UTF-8", "x\xE9y", u"x\u00E9y", u"ANSI length 3 (used UTF-8 detection) to 3 wide chars ",
       0},
      {"NUL bytes", std::string("<a>\0x</a>", 9), u"<a>x</a>",
       u"UTF-8 length 9 (1 nulls removed) to 8 wide chars ", 0},
      {"empty", "", u"", u"ANSI 0 length ", 0},
      {"only a mark", "\xEF\xBB\xBF", u"", u"UTF-8 BOM + 0 length ", 0x04},
      {"HTML meta charset",
       "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\"></head>"
       "<body>\xC0</body></html>",
       u"<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\"></head>"
       u"<body>\u0410</body></html>",
       u"windows-1251 length 114 to 114 wide chars ", 0},
      {"HTML meta after </head> is not read",
       "<html><head></head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"></html>",
       u"<html><head></head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"></html>",
       u"UTF-8 length 94 to 94 wide chars ", 0},
      {"Shift_JIS through iconv", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x82\xA0</a>",
       u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\u3042</a>",
       u"Shift_JIS length 51 to 50 wide chars ", 0},
      {"bad bytes through iconv", "<?xml version=\"1.0\" encoding=\"euc-jp\"?><a>\xA4\xA2\xFF</a>",
       u"<?xml version=\"1.0\" encoding=\"euc-jp\"?><a>\u3042\uFFFD</a>",
       u"euc-jp length 49 to 48 wide chars ", 0},
      {"UTF-16 declared on bytes that are not", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC3\xA9</a>",
       u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00E9</a>", u"UTF-16 length 48 to 47 wide chars ", 0},
  };
  for (const Case& c : cases) {
    const Loaded loaded = LoadBytes(c.bytes);
    EXPECT_TRUE(loaded.ok) << c.what;
    EXPECT_EQ(loaded.text, c.text) << c.what;
    EXPECT_EQ(loaded.report, c.report) << c.what << ": " << Utf16ToUtf8(loaded.report);
    EXPECT_EQ(loaded.flags, c.flags) << c.what;
  }
}

TEST(XmlLoad, Utf32IsReadAsCodePoints) {
  // The declaration itself is read as 32-bit units too: each of its groups of four bytes is far beyond
  // U+10FFFF and becomes U+FFFD. Zero code points are dropped after the conversion.
  std::string bytes = "<?xml encoding=\"UTF-32\"   ?>";  // 28 bytes, 7 units
  ASSERT_EQ(bytes.size() % 4, 0u);
  for (const char32_t c : std::u32string(U"<a>\U0001F600\0</a>", 9)) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((c >> shift) & 0xFF));
  }
  bytes += "xy";  // a unit cut short by the end
  const Loaded loaded = LoadBytes(bytes);
  EXPECT_TRUE(loaded.ok);
  std::u16string expected(7, u'\uFFFD');
  expected += u"<a>\U0001F600</a>\uFFFD";
  EXPECT_EQ(loaded.text, expected);
  EXPECT_EQ(loaded.report, u"UTF-32 length 66 (1 nulls removed) to 17 wide chars ");
}

TEST(XmlLoad, Utf16FileWithAnOddByteMarksTheHalfUnit) {
  const Loaded loaded = LoadBytes(std::string("\xFF\xFE<\0a\0>", 7));
  EXPECT_EQ(loaded.text, u"<a\uFFFD");
  EXPECT_EQ(loaded.report, u"UTF-16LE BOM + length 2 ");
}

TEST(XmlLoad, FilesFromDisk) {
  const std::string path = WriteFile("doc.xml", "\xEF\xBB\xBF<r><k>\xE2\x82\xAC</k></r>");
  CXmlReader reader;
  ASSERT_TRUE(reader.Load(path));
  EXPECT_EQ(reader.Flags(), CXmlReader::kFlagUtf8);
  EXPECT_EQ(reader.Report(), u"UTF-8 BOM + length 17 to 15 wide chars ");
  ASSERT_TRUE(reader.Parse());
  EXPECT_EQ(reader.Report(), u"UTF-8 BOM + length 17 to 15 wide chars ");
  ASSERT_TRUE(reader.NextChild(u"k"));
  EXPECT_EQ(reader.ChildText(), u"\u20AC");

  // Parse appends its error to the load report, after one space.
  ASSERT_TRUE(reader.Load(WriteFile("broken.xml", "<r><a></r>")));
  EXPECT_FALSE(reader.Parse());
  EXPECT_EQ(
      reader.Report(),
      u"UTF-8 length 10 to 10 wide chars  End tag 'r' at offset 6 does not match start tag 'a' at offset 3");

  ASSERT_TRUE(reader.Load(WriteFile("empty.xml", "")));
  EXPECT_EQ(reader.Report(), u"ANSI 0 length ");
  EXPECT_FALSE(reader.Parse());
  EXPECT_EQ(reader.Report(), u"ANSI 0 length  Empty document");
  EXPECT_FALSE(reader.NextChild(u"k"));
  EXPECT_EQ(reader.ChildText(), u"");
}

// A file is converted chunk by chunk where its encoding allows; whatever the chunks, text, report, flags
// and result are those of the same bytes read from memory in one piece.
TEST(XmlLoad, FilesReadInChunksGiveWhatTheirBytesGive) {
  std::string body;
  for (int i = 0; i < 90; ++i)
    body += "<k n=\"\xC3\xA9\">\xE2\x82\xAC\xF0\x9F\x98\x80 " + std::to_string(i) + "</k>\n";
  const auto utf16 = [](const std::string& utf8, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF<r>" + body + "</r>"},
      {"UTF-8 declared", declared + "<r>" + body + "</r>"},
      {"UTF-8 by its leading '<'", "<r>" + body + "</r>"},
      {"UTF-16 declared without a mark, read as UTF-8", "<?xml version='1.0' encoding='UTF-16'?><r>" + body},
      {"invalid and cut sequences", "<r>" + body + "\xC3(\xE2\x82)\xFF\x80\xED\xA0\x80</r>\xF0\x9F"},
      {"NULs, one inside a sequence", "<r>" + body + std::string("\xC3\0\xA9\0\0x", 6) + body + "</r>"},
      {"UTF-16LE", utf16("<r>" + body + "</r>", false)},
      {"UTF-16BE", utf16("<r>" + body + "</r>", true)},
      {"UTF-16LE with NUL units and an odd byte",
       utf16("<r>" + body, false) + std::string("\0\0a\0\0\0b", 7)},
      {"ISO-8859-1, converted as a whole",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9" + body + "</r>"},
      {"no encoding named, detected as a whole", "x" + body},
      {"short enough for one chunk", "<r>\xC3\xA9</r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.bytes.size(), c.what == std::string("short enough for one chunk") ? 0u : 2048u);
    const Loaded expected = LoadBytes(c.bytes);
    const std::string path = WriteFile("chunks.xml", c.bytes);
    for (const size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{1000},
                               size_t{1025}, kLoadChunkBytes}) {
      SCOPED_TRACE(chunk);
      Loaded loaded;
      loaded.ok = LoadTextInChunks(path, chunk, loaded.text, loaded.report, loaded.flags);
      EXPECT_EQ(loaded.ok, expected.ok);
      EXPECT_EQ(loaded.text, expected.text);
      EXPECT_EQ(loaded.report, expected.report);
      EXPECT_EQ(loaded.flags, expected.flags);
    }
  }
}

TEST(XmlLoad, MissingAndUnreadableFiles) {
  std::u16string text = u"old";
  std::u16string report;
  uint32_t flags = 0x1234;
  EXPECT_FALSE(CXmlReader::LoadText((Sandbox() / "missing.xml").string(), text, report, flags));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(report, u"No such file or directory");
  EXPECT_EQ(flags, 0x1234u);  // not written when the file cannot be opened

  // A directory opens but cannot be read.
  text = u"old";
  EXPECT_FALSE(CXmlReader::LoadText(Sandbox().string(), text, report, flags));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(report, u"ANSI Is a directory");
  EXPECT_EQ(flags, 0u);

  CXmlReader reader;
  EXPECT_FALSE(reader.Load((Sandbox() / "missing.xml").string()));
  EXPECT_FALSE(reader.Parse());
  EXPECT_EQ(reader.Report(), u"No such file or directory Empty document");
}

TEST(XmlCodePage, EveryNameOfTheTable) {
  ASSERT_EQ(EncodingNames().size(), 254u);
  for (const EncodingName& entry : EncodingNames()) {
    EXPECT_EQ(CodePageOf(entry.name), entry.codePage) << Utf16ToUtf8(entry.name);
    std::u16string upper(entry.name);
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    EXPECT_EQ(CodePageOf(upper), entry.codePage) << Utf16ToUtf8(upper);
  }
  struct Case {
    std::u16string_view name;
    uint32_t codePage;
  };
  const Case cases[] = {
      {u"utf-8", 65001},
      {u"UTF-7", 65000},
      {u"utf-16", 1200},
      {u"unicode", 1200},
      {u"unicodeFFFE", 1201},
      {u"us-ascii", 20127},
      {u"ascii", 20127},
      {u"ISO-8859-1", 28591},
      {u"latin1", 28591},
      {u"iso-8859-15", 28605},
      {u"windows-1250", 1250},
      {u"Windows-1258", 1258},
      {u"Shift_JIS", 932},
      {u"gb2312", 936},
      {u"GBK", 936},
      {u"euc-kr", 949},
      {u"big5", 950},
      {u"koi8-r", 20866},
      {u"euc-jp", 51932},
      {u"iso-2022-jp", 50220},
      {u"UTF-32", 65005},
      {u"UTF-32LE", 65005},
      {u"utf-32", 0},
      {u"no-such-name", 0},
      {u"", 0},
      {u" utf-8", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageOf(c.name), c.codePage) << Utf16ToUtf8(c.name);
  EXPECT_EQ(CodePageOf(std::u16string(99, u'a')), 0u);
  EXPECT_EQ(CodePageOf(u"utf-8" + std::u16string(95, u' ')), 0u);  // 100 characters: no lookup at all
}

TEST(XmlCodePage, EveryMappedCharsetIsKnownToGlibc) {
  for (const EncodingName& entry : EncodingNames()) {
    const char* charset = IconvCharsetOf(entry.codePage);
    if (charset == nullptr) continue;
    const iconv_t converter = iconv_open("UTF-16LE", charset);
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << charset;
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  }
}

TEST(XmlCodePage, Conversions) {
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t codePage;
    std::u16string text;
  };
  const Case cases[] = {
      {"default ANSI", "\x80\x9F\xE9", 0, u"\u20AC\u0178\u00E9"},
      {"Latin-1", "\x80\xE9", 28591, u"\u0080\u00E9"},
      {"KOI8-R", "\xC1", 20866, u"\u0430"},
      {"EBCDIC", "\xC1\x40", 37, u"A "},
      {"ISO-2022-JP returns to ASCII", "\x1B$B$\"\x1B(Bx", 50220, u"\u3042x"},
      {"cut short at the end", "\x82", 932, u"\uFFFD"},
      {"no converter: default ANSI", "a\x80", 10001, u"a\u20AC"},
      {"UTF-8 broken", "a\xC3(", 65001, u"a\uFFFD("},
      {"HZ through ICU", "a~{<:Ky~}b", 52936, u"a\u5DF1\u6240b"},
      {"ISCII Devanagari, a bad byte", "\xA4\xE8\xFF", 57002, u"\u0905\u094D\uFFFD"},
      {"ISCII Bengali", "\xA4", 57003, u"\u0985"},
      {"Mac Greek", "\x80\xDA", 10006, u"\u00C4\u038E"},
      {"Mac Turkish", "\xDA", 10081, u"\u011E"},
      {"EBCDIC Thai", "\xC1\x42", 20838, u"A\u0E01"},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageToUtf16(c.bytes, c.codePage), c.text) << c.what;
}

// Every name of the table is converted by its own code page, except those no converter serves: they are
// read as ANSI and the caller is told, never silently.
TEST(XmlCodePage, OnlyCodePagesWithoutAConverterAreReadAsAnsi) {
  const std::set<std::u16string_view> unserved = {u"dos-720",
                                                  u"x-chinese-cns",
                                                  u"x-ebcdic-japaneseanduscanada",
                                                  u"x-ebcdic-koreanextended",
                                                  u"x-europa",
                                                  u"x-ia5",
                                                  u"x-mac-arabic",
                                                  u"x-mac-chinesesimp",
                                                  u"x-mac-chinesetrad",
                                                  u"x-mac-hebrew",
                                                  u"x-mac-japanese",
                                                  u"x-mac-korean"};
  for (const EncodingName& entry : EncodingNames()) {
    bool readAsAnsi = true;
    CodePageToUtf16("abc", entry.codePage, readAsAnsi);
    EXPECT_EQ(readAsAnsi, unserved.contains(entry.name)) << Utf16ToUtf8(entry.name);
  }
  bool readAsAnsi = true;
  CodePageToUtf16("abc", 0, readAsAnsi);
  EXPECT_FALSE(readAsAnsi) << "no declared code page means ANSI by intent";
}

TEST(XmlLoad, ReportsACodePageReadAsAnsi) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"x-mac-japanese\"?>";
  const Loaded loaded = LoadBytes(declaration + "<a>\x80</a>");
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.text, Widen(declaration) + u"<a>\u20AC</a>");
  EXPECT_EQ(loaded.report,
            u"x-mac-japanese length 55 (no converter for x-mac-japanese, read as ANSI) to 55 wide chars ");
}

}  // namespace
}  // namespace j6
