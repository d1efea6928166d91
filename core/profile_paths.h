// Where the profiles live. Everything is derived from the executable's directory: the index Profile.ini
// beside the executable, the folder Profile, and each slot's default file named after the profile title.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace j6 {

inline constexpr int kProfileSlotCount = 7;
inline constexpr size_t kIndexValueUnits = 259;  // longest path an index entry holds
inline constexpr std::u16string_view kIndexSection = u"Profiles";

class ProfilePaths {
 public:
  // exeDir: the executable's directory, with or without its trailing '/' (empty when unknown: nothing is
  // then read or written); title: the profile title text (str_profile_title of the language table).
  ProfilePaths(std::string_view exeDir, std::u16string profileTitle);
  // Beside the running executable, titled from the process-wide language table.
  static ProfilePaths ForThisProgram();

  bool Known() const { return !m_exeDir.empty(); }

  const std::u16string& ExeDir() const { return m_exeDir; }  // ends with '/'
  std::u16string IndexFile() const { return m_exeDir + u"Profile.ini"; }
  std::u16string ProfileDir() const { return m_exeDir + u"Profile"; }
  std::u16string DefaultName(int slot) const;  // "Profile 3" for slot 2
  std::u16string DefaultFile(int slot) const;  // <exe>/Profile/Profile 3.pro
  const std::u16string& Title() const { return m_title; }

 private:
  std::u16string m_exeDir;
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

// A file name typed by the user must stay inside its folder: no '/', no NUL, not "." or "..".
bool IsSafeFileTitle(std::u16string_view title);

// The file system's form of a path (UTF-8).
std::string FileSystemPath(std::u16string_view path);

}  // namespace j6
