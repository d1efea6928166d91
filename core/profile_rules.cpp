#include "core/profile_rules.h"

#include <filesystem>

namespace j6 {

std::u16string ProfileRenameProblem(const ProfileRows& rows, int slot, std::u16string_view name) {
  if (slot < 0 || slot >= kProfileSlotCount) return u"There is no such profile.";
  const ProfileRow& row = rows[static_cast<size_t>(slot)];
  if (name.empty()) return u"A profile needs a name.";
  if (name.size() > kProfileTextLimit) return u"A profile name has at most 15 characters.";
  if (row.Empty()) return u"This profile has no file to rename.";
  if (name == row.Name()) return {};
  const std::u16string newPath = WithFileTitle(row.Path(), name);
  const ProfileNameProblem check = CheckProfileName(name, newPath);
  if (check != ProfileNameProblem::kNone) return ProfileNameProblemText(check);
  for (int other = 0; other < kProfileSlotCount; ++other) {
    if (other != slot && rows[static_cast<size_t>(other)].Path() == newPath)
      return u"Another profile already uses this name.";
  }
  std::error_code ec;
  if (std::filesystem::exists(FileSystemPath(newPath), ec)) return u"Another profile already uses this name.";
  return {};
}

std::u16string BoundProgramPath(const std::string& chosen) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(chosen, ec);
  return ProgramPath(ec ? chosen : real.string());
}

}  // namespace j6
