// Encoding names and code pages: the names a document may declare, their code page numbers, and the
// conversion of a code page's bytes to UTF-16.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace j6 {

inline constexpr uint32_t kCodePageUtf16Le = 1200;
inline constexpr uint32_t kCodePageUtf16Be = 1201;
inline constexpr uint32_t kCodePageLatin1 = 28591;
inline constexpr uint32_t kCodePageUtf8 = 65001;
inline constexpr uint32_t kCodePageUtf32 = 65005;
// Linux has no system-wide "ANSI code page". Files of this system that name no encoding come from
// Western European Windows installations, so Windows-1252 stands in for it.
inline constexpr uint32_t kDefaultAnsiCodePage = 1252;

struct EncodingName {
  std::u16string_view name;  // lower case
  uint32_t codePage;
};

// The 254 encoding names a document may declare. CodePageOf looks names up here.
std::span<const EncodingName> EncodingNames();

// Names beginning with "UTF-32" give 65005; other names are looked up without regard to the case of
// A-Z. 0 = no result, which callers treat as the default ANSI code page.
uint32_t CodePageOf(std::u16string_view encodingName);

// The glibc iconv charset that converts a code page, nullptr where glibc has none.
const char* IconvCharsetOf(uint32_t codePage);

// Converts bytes of a code page (0 = the default ANSI code page) as the Windows conversion does without
// flags: what cannot be converted becomes U+FFFD and the conversion goes on. glibc converts most code
// pages and ICU a few more; one that neither can convert is read as the default ANSI code page, so the
// text is never dropped, and readAsAnsi tells the caller so. 65005 reads 32-bit little-endian code points.
std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage, bool& readAsAnsi);
std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage);

}  // namespace j6
