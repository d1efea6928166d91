#include "platform/ini/private_profile.h"

#include <cstdint>
#include <limits>
#include <span>

#include "platform/ini/ini_text.h"
#include "platform/ini/whole_file.h"

namespace j6 {

namespace {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

}  // namespace

std::u16string GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultText, const std::string& path) {
  std::error_code ec;
  const auto bytes = ReadFileStart(path, kNoLimit, ec);
  if (!bytes) return std::u16string(defaultText);
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return FindIniValue(text, section, key).value_or(std::u16string(defaultText));
}

bool WritePrivateProfileString(std::u16string_view section, std::u16string_view key,
                               std::u16string_view value, const std::string& path) {
  const FolderLock lock(ParentFolder(path));
  if (!lock.Held()) return false;
  std::error_code ec;
  std::string text;
  if (const auto bytes = ReadFileStart(path, kNoLimit, ec)) {
    text.assign(bytes->begin(), bytes->end());
  } else if (ec != std::errc::no_such_file_or_directory) {
    return false;  // an unreadable file is left alone rather than replaced by one key
  }
  if (!SetIniValue(text, section, key, value)) return false;
  return ReplaceFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), ec);
}

}  // namespace j6
