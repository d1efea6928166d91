#include "core/profile_paths.h"

#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {

namespace {

size_t NameStart(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

// Where the extension of the last component starts (its '.'), or the end of the path when it has none.
size_t ExtensionStart(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  return (dot == std::u16string_view::npos || dot < NameStart(path)) ? path.size() : dot;
}

}  // namespace

ProfilePaths::ProfilePaths(std::string_view exeDir, std::u16string profileTitle)
    : m_exeDir(Utf8ToUtf16(exeDir)), m_title(std::move(profileTitle)) {
  if (!m_exeDir.empty() && m_exeDir.back() != u'/') m_exeDir += u'/';
}

ProfilePaths ProfilePaths::ForThisProgram() {
  return ProfilePaths(ExecutableDir(), LangText(LangKey::str_profile_title));
}

std::u16string ProfilePaths::DefaultName(int slot) const {
  return m_title + u' ' + Widen(std::to_string(slot + 1));
}

std::u16string ProfilePaths::DefaultFile(int slot) const {
  return ProfileDir() + u'/' + DefaultName(slot) + u".pro";
}

std::u16string IndexKey(int slot) {
  return u"Profile" + Widen(std::to_string(slot + 1));
}

int ValidSlot(long long selection) {
  return (selection >= 0 && selection < kProfileSlotCount) ? static_cast<int>(selection) : 0;
}

std::u16string FileTitle(std::u16string_view path) {
  const size_t start = NameStart(path);
  return std::u16string(path.substr(start, ExtensionStart(path) - start));
}

std::u16string FileNameWithExtension(std::u16string_view path) {
  return std::u16string(path.substr(NameStart(path)));
}

std::u16string WithFileTitle(std::u16string_view path, std::u16string_view title) {
  const size_t start = NameStart(path);
  const size_t extension = ExtensionStart(path);
  std::u16string result(path.substr(0, start));
  result += title;
  result += path.substr(extension);
  return result;
}

bool IsSafeFileTitle(std::u16string_view title) {
  return title != u"." && title != u".." &&
         title.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string_view::npos;
}

std::string FileSystemPath(std::u16string_view path) {
  return Utf16ToUtf8(path);
}

}  // namespace j6
