// Texts are UTF-16 inside both programs; these convert at the edges (file names, sockets, Qt, logs).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace j6 {

// Invalid sequences become U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The same conversion in pieces, for text that arrives in chunks: appends what utf8 holds and returns how
// many bytes it used. Unless last is set, a sequence that the end of utf8 cuts short is left unused, to
// be passed again at the front of the next piece; with last set every byte is used. Converting the pieces
// gives exactly what Utf8ToUtf16 gives for their concatenation.
size_t AppendUtf8ToUtf16(std::u16string& out, std::string_view utf8, bool last);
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
