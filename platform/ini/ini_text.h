// The text of an INI file, read and edited as the desktop's private-profile functions do: sections and
// keys compared without regard to case, the first match wins, values trimmed of surrounding blanks and
// of one pair of enclosing quotes. The file is UTF-8 (a byte-order mark is kept); every line this code
// does not change keeps its bytes, so a file with foreign encodings or comments survives an edit. Values
// keep their bytes too (see Utf8ToUtf16KeepingBytes): a path that is not UTF-8 reads back as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace j6 {

// The value of key in section, or nothing when the section or the key is absent.
std::optional<std::u16string> FindIniValue(std::string_view text, std::u16string_view section,
                                           std::u16string_view key);

// Sets key in section to value (adding the key after the section's last line, or the section at the
// end). Returns false and leaves text alone when a name or the value cannot be stored so that it reads
// back the same: a line break or NUL anywhere, an empty key, a key with "=", blanks around a name, a key
// starting with "[" or a section name with "]".
bool SetIniValue(std::string& text, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value);

}  // namespace j6
