// Texts are UTF-16 inside both programs; these convert at the edges (file names, sockets, Qt, logs).
#pragma once

#include <string>
#include <string_view>

namespace j6 {

// Invalid sequences become U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ASCII-only text written as a u16 literal is awkward in tests and tables; this widens it.
inline std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace j6
