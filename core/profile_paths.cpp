#include "core/profile_paths.h"

#include <limits.h>

#include "platform/process/user_dirs.h"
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

ProfilePaths::ProfilePaths(std::string_view folder, std::u16string profileTitle)
    : m_folder(ProgramPath(folder)), m_title(std::move(profileTitle)) {
  if (!m_folder.empty() && m_folder.back() != u'/') m_folder += u'/';
  // The title comes from a data file and names files: it must pass what a typed name must pass. Only the
  // name itself is judged here; a long folder is the folder's doing, not the title's.
  const std::u16string longestName = DefaultName(kProfileSlotCount - 1);
  const ProfileNameProblem problem = CheckProfileName(longestName, longestName + u".pro");
  if (problem != ProfileNameProblem::kNone && problem != ProfileNameProblem::kPathTooLong)
    m_title = u"Profile";
}

ProfilePaths ProfilePaths::ForThisUser() {
  return ProfilePaths(UserDataDir(), LangText(LangKey::str_profile_title));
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
  if (title == u"." || title == u"..") return false;
  for (const char16_t c : title) {
    if (c == u'/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

ProfileNameProblem CheckProfileName(std::u16string_view title, std::u16string_view path) {
  if (!IsSafeFileTitle(title)) return ProfileNameProblem::kUnsafe;
  if (FileSystemPath(FileNameWithExtension(path)).size() > NAME_MAX)
    return ProfileNameProblem::kFileNameTooLong;
  if (path.size() > kIndexValueUnits) return ProfileNameProblem::kPathTooLong;
  return ProfileNameProblem::kNone;
}

std::u16string ProfileNameProblemText(ProfileNameProblem problem) {
  switch (problem) {
    case ProfileNameProblem::kNone:
      return {};
    case ProfileNameProblem::kUnsafe:
      return u"A profile name cannot contain '/', a line break or another control character, "
             u"and cannot be \".\" or \"..\".";
    case ProfileNameProblem::kFileNameTooLong:
      return u"The profile name is too long for a file name (at most 255 bytes with its extension).";
    case ProfileNameProblem::kPathTooLong:
      return u"The profile name is too long: the path of its file would exceed 259 characters.";
  }
  return {};
}

std::string FileSystemPath(std::u16string_view path) {
  return Utf16ToUtf8KeepingBytes(path);
}

std::u16string ProgramPath(std::string_view fileSystemPath) {
  return Utf8ToUtf16KeepingBytes(fileSystemPath);
}

}  // namespace j6
