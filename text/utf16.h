// Texts are UTF-16 inside both programs; these convert at the edges (file names, sockets, Qt, logs).
#pragma once

#include <string>
#include <string_view>

namespace j6 {

// Invalid sequences become U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// File names are bytes, usually but not always UTF-8. These keep every byte: a byte that is not part of a
// valid UTF-8 sequence becomes the unpaired unit U+DC80..U+DCFF, which no valid text contains, and turns
// back into the same byte, so a path survives the trip through UTF-16 exactly.
std::u16string Utf8ToUtf16KeepingBytes(std::string_view bytes);
std::string Utf16ToUtf8KeepingBytes(std::u16string_view utf16);

// ASCII-only text written as a u16 literal is awkward in tests and tables; this widens it.
inline std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace j6
