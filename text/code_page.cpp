#include "text/code_page.h"

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <bit>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "text/ascii.h"
#include "text/utf16.h"

namespace j6 {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The code page numbers follow the usual Windows assignments of these names.
constexpr EncodingName kEncodingNames[] = {{u"437", 437},
                                           {u"_iso-2022-jp", 50221},
                                           {u"_iso-2022-jp$sio", 50222},
                                           {u"ansi_x3.4-1968", 20127},
                                           {u"ansi_x3.4-1986", 20127},
                                           {u"arabic", 28596},
                                           {u"ascii", 20127},
                                           {u"asmo-708", 708},
                                           {u"big5", 950},
                                           {u"chinese", 936},
                                           {u"cn-big5", 950},
                                           {u"cn-gb", 936},
                                           {u"codepage437", 437},
                                           {u"cp1026", 1026},
                                           {u"cp1256", 1256},
                                           {u"cp367", 20127},
                                           {u"cp437", 437},
                                           {u"cp500", 500},
                                           {u"cp819", 28591},
                                           {u"cp852", 852},
                                           {u"cp866", 866},
                                           {u"cp870", 870},
                                           {u"csascii", 20127},
                                           {u"csbig5", 950},
                                           {u"cseuckr", 949},
                                           {u"cseucpkdfmtjapanese", 51932},
                                           {u"csgb2312", 936},
                                           {u"csgb231280", 936},
                                           {u"csiso", 28591},
                                           {u"csiso2022jp", 50221},
                                           {u"csiso2022kr", 50225},
                                           {u"csiso58gb231280", 936},
                                           {u"csisolatin2", 28592},
                                           {u"csisolatin4", 28594},
                                           {u"csisolatin5", 28599},
                                           {u"csisolatinarabic", 28596},
                                           {u"csisolatincyrillic", 28595},
                                           {u"csisolatingreek", 28597},
                                           {u"csisolatinhebrew", 28598},
                                           {u"cskoi8r", 20866},
                                           {u"csksc56011987", 949},
                                           {u"cspc8", 437},
                                           {u"csshiftjis", 932},
                                           {u"csunicode11utf7", 65000},
                                           {u"cswindows31j", 932},
                                           {u"cyrillic", 28595},
                                           {u"dos-720", 720},
                                           {u"dos-862", 862},
                                           {u"dos-874", 874},
                                           {u"ebcdic-cp-us", 37},
                                           {u"ecma-114", 28596},
                                           {u"ecma-118", 28597},
                                           {u"elot_928", 28597},
                                           {u"euc-cn", 51936},
                                           {u"euc-jp", 51932},
                                           {u"euc-kr", 949},
                                           {u"extended_unix_code_packed_format_for_japanese", 51932},
                                           {u"gb2312", 936},
                                           {u"gb2312-80", 936},
                                           {u"gb231280", 936},
                                           {u"gb_2312-80", 936},
                                           {u"gbk", 936},
                                           {u"greek", 28597},
                                           {u"greek8", 28597},
                                           {u"hebrew", 28598},
                                           {u"hz-gb-2312", 52936},
                                           {u"ibm367", 20127},
                                           {u"ibm437", 437},
                                           {u"ibm737", 737},
                                           {u"ibm775", 775},
                                           {u"ibm819", 28591},
                                           {u"ibm850", 850},
                                           {u"ibm852", 852},
                                           {u"ibm857", 857},
                                           {u"ibm861", 861},
                                           {u"ibm866", 866},
                                           {u"ibm869", 869},
                                           {u"iso-2022-jp", 50220},
                                           {u"iso-2022-kr", 50225},
                                           {u"iso-8859-1", 28591},
                                           {u"iso-8859-2", 28592},
                                           {u"iso-8859-3", 28593},
                                           {u"iso-8859-4", 28594},
                                           {u"iso-8859-5", 28595},
                                           {u"iso-8859-6", 28596},
                                           {u"iso-8859-7", 28597},
                                           {u"iso-8859-8", 28598},
                                           {u"iso-8859-9", 28599},
                                           {u"iso-8859-11", 874},
                                           {u"iso-8859-15", 28605},
                                           {u"iso-8859-8-i", 38598},
                                           {u"iso-ir-100", 28591},
                                           {u"iso-ir-101", 28592},
                                           {u"iso-ir-109", 28593},
                                           {u"iso-ir-110", 28594},
                                           {u"iso-ir-126", 28597},
                                           {u"iso-ir-127", 28596},
                                           {u"iso-ir-138", 28598},
                                           {u"iso-ir-144", 28595},
                                           {u"iso-ir-148", 28599},
                                           {u"iso-ir-149", 949},
                                           {u"iso-ir-58", 936},
                                           {u"iso-ir-6", 20127},
                                           {u"iso-ir-6us", 20127},
                                           {u"iso646-us", 20127},
                                           {u"iso8859-1", 28591},
                                           {u"iso8859-2", 28592},
                                           {u"iso_646.irv:1991", 20127},
                                           {u"iso_8859-1", 28591},
                                           {u"iso_8859-2", 28592},
                                           {u"iso_8859-3", 28593},
                                           {u"iso_8859-4", 28594},
                                           {u"iso_8859-5", 28595},
                                           {u"iso_8859-6", 28596},
                                           {u"iso_8859-7", 28597},
                                           {u"iso_8859-8", 28598},
                                           {u"iso_8859-9", 28599},
                                           {u"iso_8859-1:1987", 28591},
                                           {u"iso_8859-2:1987", 28592},
                                           {u"iso_8859-3:1988", 28593},
                                           {u"iso_8859-4:1988", 28594},
                                           {u"iso_8859-5:1988", 28595},
                                           {u"iso_8859-6:1987", 28596},
                                           {u"iso_8859-7:1987", 28597},
                                           {u"iso_8859-8:1988", 28598},
                                           {u"iso_8859-9:1989", 28599},
                                           {u"iso_8859-15", 28605},
                                           {u"iso_8859-8-i", 38598},
                                           {u"johab", 1361},
                                           {u"koi", 20866},
                                           {u"koi8", 20866},
                                           {u"koi8-r", 20866},
                                           {u"koi8-ru", 21866},
                                           {u"koi8-u", 21866},
                                           {u"koi8r", 20866},
                                           {u"korean", 949},
                                           {u"ks_c_5601", 949},
                                           {u"ks_c_5601-1987", 949},
                                           {u"ks_c_5601-1989", 949},
                                           {u"ks_c_5601_1987", 949},
                                           {u"ksc5601", 949},
                                           {u"ksc_5601", 949},
                                           {u"l1", 28591},
                                           {u"l2", 28592},
                                           {u"l3", 28593},
                                           {u"l4", 28594},
                                           {u"l5", 28599},
                                           {u"l9", 28605},
                                           {u"latin1", 28591},
                                           {u"latin2", 28592},
                                           {u"latin3", 28593},
                                           {u"latin4", 28594},
                                           {u"latin5", 28599},
                                           {u"latin9", 28605},
                                           {u"logical", 28598},
                                           {u"macintosh", 10000},
                                           {u"ms_kanji", 932},
                                           {u"shift-jis", 932},
                                           {u"shift_jis", 932},
                                           {u"tis-620", 874},
                                           {u"unicode", 1200},
                                           {u"unicode-1-1-utf-7", 65000},
                                           {u"unicode-1-1-utf-8", 65001},
                                           {u"unicode-2-0-utf-8", 65001},
                                           {u"unicodefffe", 1201},
                                           {u"us", 20127},
                                           {u"us-ascii", 20127},
                                           {u"utf-16", 1200},
                                           {u"utf-7", 65000},
                                           {u"utf-8", 65001},
                                           {u"visual", 28598},
                                           {u"windows-1250", 1250},
                                           {u"windows-1251", 1251},
                                           {u"windows-1252", 1252},
                                           {u"windows-1253", 1253},
                                           {u"windows-1254", 1254},
                                           {u"windows-1255", 1255},
                                           {u"windows-1256", 1256},
                                           {u"windows-1257", 1257},
                                           {u"windows-1258", 1258},
                                           {u"windows-874", 874},
                                           {u"x-ansi", 1252},
                                           {u"x-chinese-cns", 20000},
                                           {u"x-chinese-eten", 20002},
                                           {u"x-cp1250", 1250},
                                           {u"x-cp1251", 1251},
                                           {u"x-ebcdic-arabic", 20420},
                                           {u"x-ebcdic-cp-us-euro", 1140},
                                           {u"x-ebcdic-cyrillicrussian", 20880},
                                           {u"x-ebcdic-cyrillicserbianbulgarian", 21025},
                                           {u"x-ebcdic-denmarknorway", 20277},
                                           {u"x-ebcdic-denmarknorway-euro", 1142},
                                           {u"x-ebcdic-finlandsweden", 20278},
                                           {u"x-ebcdic-finlandsweden-euro", 1143},
                                           {u"x-ebcdic-france", 20297},
                                           {u"x-ebcdic-france-euro", 1147},
                                           {u"x-ebcdic-germany", 20273},
                                           {u"x-ebcdic-germany-euro", 1141},
                                           {u"x-ebcdic-greek", 20423},
                                           {u"x-ebcdic-greekmodern", 875},
                                           {u"x-ebcdic-hebrew", 20424},
                                           {u"x-ebcdic-icelandic", 20871},
                                           {u"x-ebcdic-icelandic-euro", 1149},
                                           {u"x-ebcdic-international-euro", 1148},
                                           {u"x-ebcdic-italy", 20280},
                                           {u"x-ebcdic-italy-euro", 1144},
                                           {u"x-ebcdic-japaneseandjapaneselatin", 50939},
                                           {u"x-ebcdic-japaneseandkana", 50930},
                                           {u"x-ebcdic-japaneseanduscanada", 50931},
                                           {u"x-ebcdic-japanesekatakana", 20290},
                                           {u"x-ebcdic-koreanandkoreanextended", 50933},
                                           {u"x-ebcdic-koreanextended", 20833},
                                           {u"x-ebcdic-simplifiedchinese", 50935},
                                           {u"x-ebcdic-spain", 20284},
                                           {u"x-ebcdic-spain-euro", 1145},
                                           {u"x-ebcdic-thai", 20838},
                                           {u"x-ebcdic-traditionalchinese", 50937},
                                           {u"x-ebcdic-turkish", 20905},
                                           {u"x-ebcdic-uk", 20285},
                                           {u"x-ebcdic-uk-euro", 1146},
                                           {u"x-euc", 51932},
                                           {u"x-euc-cn", 51936},
                                           {u"x-euc-jp", 51932},
                                           {u"x-europa", 29001},
                                           {u"x-ia5", 20105},
                                           {u"x-ia5-german", 20106},
                                           {u"x-ia5-norwegian", 20108},
                                           {u"x-ia5-swedish", 20107},
                                           {u"x-iscii-as", 57006},
                                           {u"x-iscii-be", 57003},
                                           {u"x-iscii-de", 57002},
                                           {u"x-iscii-gu", 57010},
                                           {u"x-iscii-ka", 57008},
                                           {u"x-iscii-ma", 57009},
                                           {u"x-iscii-or", 57007},
                                           {u"x-iscii-pa", 57011},
                                           {u"x-iscii-ta", 57004},
                                           {u"x-iscii-te", 57005},
                                           {u"x-mac-arabic", 10004},
                                           {u"x-mac-ce", 10029},
                                           {u"x-mac-chinesesimp", 10008},
                                           {u"x-mac-chinesetrad", 10002},
                                           {u"x-mac-cyrillic", 10007},
                                           {u"x-mac-greek", 10006},
                                           {u"x-mac-hebrew", 10005},
                                           {u"x-mac-icelandic", 10079},
                                           {u"x-mac-japanese", 10001},
                                           {u"x-mac-korean", 10003},
                                           {u"x-mac-turkish", 10081},
                                           {u"x-ms-cp932", 932},
                                           {u"x-sjis", 932},
                                           {u"x-unicode-2-0-utf-7", 65000},
                                           {u"x-unicode-2-0-utf-8", 65001},
                                           {u"x-x-big5", 950}};
static_assert(std::size(kEncodingNames) == 254);

constexpr size_t kBucketCount = 150;
constexpr size_t kMaxNameLength = 100;

struct IconvCharset {
  uint32_t codePage;
  const char* charset;
};

// Code pages without an entry here (Mac scripts other than Roman, Central European, Cyrillic and
// Icelandic; ISCII; HZ; Europa; CNS; IA5 IRV; a few EBCDIC pages) are unknown to glibc. ICU converts
// some of them (kIcuConverters).
constexpr IconvCharset kIconvCharsets[] = {
    {37, "IBM037"},
    {437, "IBM437"},
    {500, "IBM500"},
    {708, "ASMO-708"},
    {737, "CP737"},
    {775, "IBM775"},
    {850, "IBM850"},
    {852, "IBM852"},
    {857, "IBM857"},
    {861, "IBM861"},
    {862, "IBM862"},
    {866, "IBM866"},
    {869, "IBM869"},
    {870, "IBM870"},
    {874, "CP874"},
    {875, "IBM875"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1026, "IBM1026"},
    {1140, "IBM1140"},
    {1141, "IBM1141"},
    {1142, "IBM1142"},
    {1143, "IBM1143"},
    {1144, "IBM1144"},
    {1145, "IBM1145"},
    {1146, "IBM1146"},
    {1147, "IBM1147"},
    {1148, "IBM1148"},
    {1149, "IBM1149"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {20002, "BIG5"},
    {20106, "DIN_66003"},
    {20107, "SEN_850200_B"},
    {20108, "NS_4551-1"},
    {20127, "ANSI_X3.4-1968"},
    {20273, "IBM273"},
    {20277, "IBM277"},
    {20278, "IBM278"},
    {20280, "IBM280"},
    {20284, "IBM284"},
    {20285, "IBM285"},
    {20290, "IBM290"},
    {20297, "IBM297"},
    {20420, "IBM420"},
    {20423, "IBM423"},
    {20424, "IBM424"},
    {20866, "KOI8-R"},
    {20871, "IBM871"},
    {20880, "IBM880"},
    {20905, "IBM905"},
    {21025, "IBM1025"},
    {21866, "KOI8-U"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP-3"},
    {50222, "ISO-2022-JP-3"},
    {50225, "ISO-2022-KR"},
    {50930, "IBM930"},
    {50933, "IBM933"},
    {50935, "IBM935"},
    {50937, "IBM937"},
    {50939, "IBM939"},
    {51932, "EUC-JP"},
    {51936, "CP936"},
    {65000, "UTF-7"},
};

struct IcuConverter {
  uint32_t codePage;
  const char* name;
};

// The code pages glibc lacks that ICU converts, by ICU's converter name. ICU's tables for the Mac scripts
// are the Mac's own, as the Windows code pages are. No converter here or in glibc serves DOS Arabic
// (720), Mac Arabic, Hebrew, Japanese, Korean and Chinese, CNS, Europa, IA5 IRV and EBCDIC 833 and 931;
// CodePageToUtf16 reports them.
constexpr IcuConverter kIcuConverters[] = {
    {10006, "x-mac-greek"}, {10081, "x-mac-turkish"}, {20838, "ibm-838"},    {52936, "HZ"},
    {57002, "x-iscii-de"},  {57003, "x-iscii-be"},    {57004, "x-iscii-ta"}, {57005, "x-iscii-te"},
    {57006, "x-iscii-as"},  {57007, "x-iscii-or"},    {57008, "x-iscii-ka"}, {57009, "x-iscii-ma"},
    {57010, "x-iscii-gu"},  {57011, "x-iscii-pa"},
};

// Windows-1252 differs from ISO-8859-1 only in 0x80..0x9F. The five bytes it leaves unassigned convert
// to the C1 controls of the same value, as the Windows conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

size_t BucketOf(std::u16string_view name) {
  size_t sum = 0;
  for (const char16_t c : name) sum += c;
  return sum % kBucketCount;
}

const std::array<std::vector<const EncodingName*>, kBucketCount>& Buckets() {
  static const auto buckets = [] {
    std::array<std::vector<const EncodingName*>, kBucketCount> table;
    for (const EncodingName& entry : kEncodingNames) table[BucketOf(entry.name)].push_back(&entry);
    return table;
  }();
  return buckets;
}

std::u16string SingleByteToUtf16(std::string_view bytes, bool windows1252) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    out[i] = windows1252 && b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
  }
  return out;
}

std::u16string Utf32LeToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + i);
    const char32_t c = static_cast<char32_t>(p[0]) | (static_cast<char32_t>(p[1]) << 8) |
                       (static_cast<char32_t>(p[2]) << 16) | (static_cast<char32_t>(p[3]) << 24);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(kReplacement);
    } else if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  if (i < bytes.size()) out.push_back(kReplacement);  // a code point cut short by the end
  return out;
}

// An open iconv conversion, closed when it goes out of scope.
class IconvHandle {
 public:
  explicit IconvHandle(iconv_t converter) : m_converter(converter) {}
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  ~IconvHandle() {
    if (IsOpen()) iconv_close(m_converter);
  }
  // iconv_open's failure value is (iconv_t)-1: a cast the interface asks for.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  bool IsOpen() const { return m_converter != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_converter; }

 private:
  iconv_t m_converter;
};

// glibc's conversion, with the Windows treatment of bad input: each byte that cannot start a character
// becomes U+FFFD, and so does a character cut short by the end. False when glibc lacks the charset.
bool IconvToUtf16(std::string_view bytes, const char* charset, std::u16string& out) {
  const char* target = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  const IconvHandle handle(iconv_open(target, charset));
  if (!handle.IsOpen()) return false;
  iconv_t converter = handle.get();
  out.assign(bytes.size() + 16, u'\0');
  size_t written = 0;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  for (;;) {
    if (out.size() - written < 8) out.resize(out.size() * 2);
    char* outBase = reinterpret_cast<char*>(out.data());
    char* outPtr = outBase + written * 2;
    size_t outLeft = (out.size() - written) * 2;
    // Once the input is used up, one more call returns a stateful charset to its initial state.
    const bool flushing = inLeft == 0;
    const size_t result = flushing ? iconv(converter, nullptr, nullptr, &outPtr, &outLeft)
                                   : iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    written = static_cast<size_t>(outPtr - outBase) / 2;
    if (result != static_cast<size_t>(-1)) {
      if (flushing) break;
      continue;
    }
    if (error == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (flushing) break;
    if (written == out.size()) out.resize(out.size() * 2);
    out[written++] = kReplacement;
    if (error == EINVAL) {  // a character cut short by the end
      in += inLeft;
      inLeft = 0;
    } else {
      ++in;
      --inLeft;
    }
  }
  out.resize(written);
  return true;
}

const char* IcuConverterOf(uint32_t codePage) {
  for (const IcuConverter& entry : kIcuConverters) {
    if (entry.codePage == codePage) return entry.name;
  }
  return nullptr;
}

struct CloseIcuConverter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Each sequence that cannot be converted becomes one U+FFFD, also where ICU would write its SUB
// character for a byte the code page leaves unassigned.
void ReplaceWithFffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                     UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close or clone: nothing to write
  *error = U_ZERO_ERROR;
  const UChar replacement = kReplacement;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// ICU's conversion with the same treatment of bad input as IconvToUtf16. False when ICU cannot open
// the converter.
bool IcuToUtf16(std::string_view bytes, const char* name, std::u16string& out) {
  static_assert(sizeof(UChar) == sizeof(char16_t));
  UErrorCode error = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, CloseIcuConverter> converter(ucnv_open(name, &error));
  if (U_FAILURE(error)) return false;
  ucnv_setToUCallBack(converter.get(), ReplaceWithFffd, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error) || bytes.size() > std::numeric_limits<int32_t>::max() / 4) return false;
  const auto length = static_cast<int32_t>(bytes.size());
  out.assign(bytes.size() * 2 + 16, u'\0');
  int32_t written = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.data()),
                                  static_cast<int32_t>(out.size()), bytes.data(), length, &error);
  if (error == U_BUFFER_OVERFLOW_ERROR) {  // ucnv_toUChars starts afresh on every call
    error = U_ZERO_ERROR;
    out.assign(static_cast<size_t>(written) + 1, u'\0');
    written = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.data()),
                            static_cast<int32_t>(out.size()), bytes.data(), length, &error);
  }
  if (U_FAILURE(error)) return false;
  out.resize(static_cast<size_t>(written));
  return true;
}

}  // namespace

std::span<const EncodingName> EncodingNames() {
  return kEncodingNames;
}

uint32_t CodePageOf(std::u16string_view encodingName) {
  if (encodingName.substr(0, 6) == u"UTF-32") return kCodePageUtf32;
  if (encodingName.size() >= kMaxNameLength) return 0;
  std::u16string folded(encodingName);
  for (char16_t& c : folded) c = FoldAscii(c);
  for (const EncodingName* entry : Buckets()[BucketOf(folded)]) {
    if (entry->name == folded) return entry->codePage;
  }
  return 0;
}

const char* IconvCharsetOf(uint32_t codePage) {
  for (const IconvCharset& entry : kIconvCharsets) {
    if (entry.codePage == codePage) return entry.charset;
  }
  return nullptr;
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
  bool readAsAnsi = false;
  return CodePageToUtf16(bytes, codePage, readAsAnsi);
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage, bool& readAsAnsi) {
  readAsAnsi = false;
  switch (codePage) {
    case kCodePageUtf8:
      return Utf8ToUtf16(bytes);
    case kCodePageUtf32:
      return Utf32LeToUtf16(bytes);
    case kCodePageLatin1:
      return SingleByteToUtf16(bytes, false);
    case kCodePageUtf16Le:
    case kCodePageUtf16Be:
      // Bytes whose declaration could be read as ASCII are not UTF-16, whatever they claim: reading them
      // as UTF-16 would turn the whole text into garbage, so they are read as UTF-8.
      return Utf8ToUtf16(bytes);
    default:
      break;
  }
  if (const char* charset = IconvCharsetOf(codePage)) {
    std::u16string out;
    if (IconvToUtf16(bytes, charset, out)) return out;
  }
  if (const char* name = IcuConverterOf(codePage)) {
    std::u16string out;
    if (IcuToUtf16(bytes, name, out)) return out;
  }
  readAsAnsi = codePage != 0 && codePage != kDefaultAnsiCodePage;
  return SingleByteToUtf16(bytes, true);
}

}  // namespace j6
