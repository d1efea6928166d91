// The private-profile calls of the desktop, on a UTF-8 INI file: what the configuration program and the
// service use to read and write Profile.ini. Both processes write the same file, so a write is a
// read-modify-write under a lock on the file's folder, and the new text replaces the file in one rename.
#pragma once

#include <string>
#include <string_view>

namespace j6 {

// The value of key in section; defaultText when the file, the section or the key is missing or the file
// cannot be read. Values are returned whole, whatever their length.
std::u16string GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultText, const std::string& path);

// Sets key in section, creating the file and the section when needed. Returns false when the file cannot
// be read or replaced or the names or value cannot be stored (see SetIniValue); the file is then unchanged.
[[nodiscard]] bool WritePrivateProfileString(std::u16string_view section, std::u16string_view key,
                                             std::u16string_view value, const std::string& path);

}  // namespace j6
