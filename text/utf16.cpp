#include "text/utf16.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace j6 {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());  // never more units than bytes
  AppendUtf8ToUtf16(out, utf8, true);
  return out;
}

size_t AppendUtf8ToUtf16(std::u16string& out, std::string_view utf8, bool last) {
  // The output is built through a small buffer that stays in the cache, so a large text is written once
  // instead of being cleared first.
  constexpr ptrdiff_t kChunk = 4096;
  char16_t buffer[kChunk + 8];
  const auto* const begin = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto* p = begin;
  const auto* const end = p + utf8.size();
  bool cut = false;  // a sequence begun before the end waits for the bytes of the next call
  while (p < end && !cut) {
    const uint8_t* const chunkEnd = p + std::min(kChunk, end - p);
    char16_t* w = buffer;
    while (p < chunkEnd) {
      // Markup is mostly ASCII: such runs are widened sixteen bytes at a time.
#if defined(__SSE2__)
      while (chunkEnd - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(bytes) != 0) break;
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(bytes, zero));
        p += 16;
        w += 16;
      }
      if (p == chunkEnd) break;
#endif
      const uint8_t b0 = *p;
      if (b0 < 0x80) {
        *w++ = b0;
        ++p;
        continue;
      }
      int extra = 0;
      char32_t cp = 0;
      char32_t min = 0;
      if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
      } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
      } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
      } else {
        *w++ = kReplacement;
        ++p;
        continue;
      }
      if (!last && end - p <= extra) {
        cut = true;
        break;
      }
      // A sequence may run past the chunk, never past the end; the buffer has room for that.
      ptrdiff_t j = 1;
      for (; j <= extra; ++j) {
        if (end - p <= j) break;
        const uint8_t b = p[j];
        if ((b & 0xC0) != 0x80) break;
        cp = (cp << 6) | (b & 0x3F);
      }
      p += j;  // a broken sequence is resynchronised after the bytes that belonged to it
      if (j <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *w++ = kReplacement;
      } else if (cp < 0x10000) {
        *w++ = static_cast<char16_t>(cp);
      } else {
        cp -= 0x10000;
        *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      }
    }
    out.append(buffer, static_cast<size_t>(w - buffer));
  }
  return static_cast<size_t>(p - begin);
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // an escaped byte b is the unit 0xDC00 + b, b >= 0x80

// The length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes there are not one.
size_t ValidSequenceLength(const uint8_t* p, const uint8_t* end, char32_t& cp) {
  const uint8_t b0 = *p;
  size_t length = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::u16string Utf8ToUtf16KeepingBytes(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    char32_t cp = 0;
    const size_t length = ValidSequenceLength(p, end, cp);
    if (length == 0) {
      // Only this byte is escaped: the next one may start a valid sequence of its own.
      out.push_back(static_cast<char16_t>(kEscapeBase + *p));
      ++p;
      continue;
    }
    p += length;
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}

std::string Utf16ToUtf8KeepingBytes(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  size_t start = 0;
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    const bool pairedLow = i > 0 && utf16[i - 1] >= 0xD800 && utf16[i - 1] <= 0xDBFF;
    if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !pairedLow) {
      out += Utf16ToUtf8(utf16.substr(start, i - start));
      out.push_back(static_cast<char>(unit - kEscapeBase));
      start = i + 1;
    }
  }
  out += Utf16ToUtf8(utf16.substr(start));
  return out;
}

}  // namespace j6
