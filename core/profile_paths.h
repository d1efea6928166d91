// Where the profiles live. Everything is derived from one folder, the user's own (see UserDataDir): the
// index Profile.ini in it, the folder Profile, and each slot's default file named after the profile title.
// Paths are UTF-16 as everywhere in the programs, but keep the bytes of a folder name that is not UTF-8
// (see Utf8ToUtf16KeepingBytes), so a profile is never written into a look-alike folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace j6 {

inline constexpr int kProfileSlotCount = 7;
inline constexpr size_t kIndexValueUnits = 259;  // longest path an index entry holds
inline constexpr std::u16string_view kIndexSection = u"Profiles";

class ProfilePaths {
 public:
  // folder: the folder of the index and the profile folder, with or without its trailing '/' (empty when
  // unknown: nothing is then read or written); title: the profile title text (str_profile_title of the
  // language table). A title that no typed name could be (one that leaves the folder, holds a line break
  // or makes too long a file name) is replaced by "Profile".
  ProfilePaths(std::string_view folder, std::u16string profileTitle);
  // The user's own profile folder (as PrepareUserProfileFolder leaves it), titled from the process-wide
  // language table.
  static ProfilePaths ForThisUser();

  bool Known() const { return !m_folder.empty(); }

  const std::u16string& Folder() const { return m_folder; }  // ends with '/'
  std::u16string IndexFile() const { return m_folder + u"Profile.ini"; }
  std::u16string ProfileDir() const { return m_folder + u"Profile"; }
  std::u16string DefaultName(int slot) const;  // "Profile 3" for slot 2
  std::u16string DefaultFile(int slot) const;  // <folder>/Profile/Profile 3.pro
  const std::u16string& Title() const { return m_title; }

 private:
  std::u16string m_folder;
  std::u16string m_title;
};

// The index key of a slot: Profile1 for slot 0 up to Profile7.
std::u16string IndexKey(int slot);

// A slot number from a stored selection; anything outside 0..6 (a damaged value) counts as slot 0.
int ValidSlot(long long selection);

// Path pieces, split as the desktop splits them: the last component, and in it the last '.'.
std::u16string FileTitle(std::u16string_view path);              // "Gaming" of ".../Gaming.pro"
std::u16string FileNameWithExtension(std::u16string_view path);  // "game.exe" of ".../game.exe"
std::u16string WithFileTitle(std::u16string_view path, std::u16string_view title);  // same folder, extension

// A file name typed by the user must stay inside its folder and be storable in the index: no '/', no NUL
// or other control character (a line break would split the index line), not "." or "..".
bool IsSafeFileTitle(std::u16string_view title);

// Why a name cannot be given to a profile whose file would then be `path`.
enum class ProfileNameProblem {
  kNone,
  kUnsafe,           // see IsSafeFileTitle
  kFileNameTooLong,  // the file system keeps at most 255 bytes of a file name
  kPathTooLong,      // the index keeps at most 259 units of a path
};
ProfileNameProblem CheckProfileName(std::u16string_view title, std::u16string_view path);
// The message shown for a refused name.
std::u16string ProfileNameProblemText(ProfileNameProblem problem);

// The file system's form of a path: UTF-8, with the bytes of a name that is not UTF-8 as they were.
std::string FileSystemPath(std::u16string_view path);
// The programs' form of a file system path.
std::u16string ProgramPath(std::string_view fileSystemPath);

}  // namespace j6
