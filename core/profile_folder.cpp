#include "core/profile_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/profile_paths.h"
#include "platform/ini/ini_text.h"
#include "platform/ini/whole_file.h"
#include "platform/process/executable_dir.h"
#include "platform/process/user_dirs.h"

namespace j6 {

namespace {

namespace fs = std::filesystem;

constexpr char kIndexName[] = "Profile.ini";
constexpr char kProfileFolderName[] = "Profile";
// Names of the move's two halves before each is renamed into place; hidden, so nothing lists them.
constexpr char kStagedFolderName[] = ".Profile.moving";
constexpr char kStagedIndexName[] = ".Profile.ini.moving";

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool Fail(std::string* error, const std::string& what, const std::error_code& ec) {
  if (error) *error = what + ": " + ec.message();
  return false;
}

// The old index, with every entry that named a file in the old profile folder now naming the same file in
// the new one. Entries that name files elsewhere (imported from another folder) stay as they are.
std::string MovedIndexText(const std::string& oldIndex, const std::string& oldProfiles,
                           const std::string& newProfiles) {
  std::error_code ec;
  const auto bytes = ReadFileStart(oldIndex, SIZE_MAX, ec);
  if (!bytes) return {};
  std::string text(bytes->begin(), bytes->end());
  const std::u16string oldPrefix = ProgramPath(oldProfiles + "/");
  const std::u16string newPrefix = ProgramPath(newProfiles + "/");
  for (int slot = 0; slot < kProfileSlotCount; ++slot) {
    const auto entry = FindIniValue(text, kIndexSection, IndexKey(slot));
    if (!entry || !entry->starts_with(oldPrefix)) continue;
    SetIniValue(text, kIndexSection, IndexKey(slot), newPrefix + entry->substr(oldPrefix.size()));
  }
  return text;
}

// Copies the profile folder's files into staging; the names copied. Temporary files of saves that never
// finished, folders and anything else that is not a file stay behind.
bool CopyProfiles(const std::string& from, const std::string& staging, std::vector<std::string>& copied,
                  std::string* error) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string source = Joined(from, name);
    if (!IsRegularFile(source) || (name.starts_with('.') && name.ends_with(".tmp"))) continue;
    std::error_code fileError;
    const auto bytes = ReadFileStart(source, SIZE_MAX, fileError);
    if (!bytes) return Fail(error, source, fileError);
    if (!ReplaceFile(Joined(staging, name), *bytes, fileError))
      return Fail(error, Joined(staging, name), fileError);
    copied.push_back(name);
  }
  if (ec) return Fail(error, from, ec);
  return true;
}

bool MoveOldProfiles(const std::string& folder, const std::string& oldFolder, std::string* error) {
  const std::string oldIndex = Joined(oldFolder, kIndexName);
  const std::string oldProfiles = Joined(oldFolder, kProfileFolderName);
  const bool hasOldIndex = IsRegularFile(oldIndex);
  std::error_code ec;
  const bool hasOldProfiles = fs::is_directory(oldProfiles, ec);
  if (!hasOldIndex && !hasOldProfiles) return true;

  const std::string staging = Joined(folder, kStagedFolderName);
  const std::string stagedIndex = Joined(folder, kStagedIndexName);
  const std::string newProfiles = Joined(folder, kProfileFolderName);
  fs::remove_all(staging, ec);
  ::unlink(stagedIndex.c_str());
  std::vector<std::string> copied;
  if (hasOldProfiles) {
    if (!EnsurePrivateFolder(staging, ec)) return Fail(error, staging, ec);
    if (!CopyProfiles(oldProfiles, staging, copied, error)) {
      fs::remove_all(staging, ec);
      return false;
    }
  }
  if (hasOldIndex) {
    const std::string text = MovedIndexText(oldIndex, oldProfiles, newProfiles);
    if (!ReplaceFile(stagedIndex, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     ec)) {
      fs::remove_all(staging, ec);
      return Fail(error, stagedIndex, ec);
    }
  }
  // The two renames commit the move; one interrupted between them is finished at the next start.
  if (hasOldProfiles && ::rename(staging.c_str(), newProfiles.c_str()) != 0) {
    ec = {errno, std::generic_category()};
    fs::remove_all(staging, ec);
    ::unlink(stagedIndex.c_str());
    return Fail(error, newProfiles, ec);
  }
  if (hasOldIndex && ::rename(stagedIndex.c_str(), Joined(folder, kIndexName).c_str()) != 0) {
    return Fail(error, Joined(folder, kIndexName), {errno, std::generic_category()});
  }

  // Moved: the old copies go where the old folder lets them (an installed, read-only one keeps them).
  for (const std::string& name : copied) ::unlink(Joined(oldProfiles, name).c_str());
  if (hasOldProfiles) ::rmdir(oldProfiles.c_str());
  if (hasOldIndex) ::unlink(oldIndex.c_str());
  return true;
}

}  // namespace

bool PrepareProfileFolder(const std::string& folderPath, const std::string& oldFolderPath,
                          std::string* error) {
  const std::string folder = WithoutTrailingSlash(folderPath);
  std::error_code ec;
  if (!EnsurePrivateFolder(folder, ec)) return Fail(error, folder, ec);
  bool ok = true;
  {
    // Two programs starting together must not both move the profiles.
    const FolderLock lock(folder);
    const std::string index = Joined(folder, kIndexName);
    const std::string stagedIndex = Joined(folder, kStagedIndexName);
    if (!Exists(index) && IsRegularFile(stagedIndex) && Exists(Joined(folder, kProfileFolderName))) {
      if (::rename(stagedIndex.c_str(), index.c_str()) != 0) {
        ok = Fail(error, index, {errno, std::generic_category()});
      }
    }
    const std::string oldFolder = WithoutTrailingSlash(oldFolderPath);
    if (ok && !oldFolder.empty() && !SameFolder(folder, oldFolder) && !Exists(index) &&
        !Exists(Joined(folder, kProfileFolderName))) {
      ok = MoveOldProfiles(folder, oldFolder, error);
    }
  }
  RemoveStaleTemporaries(folder);
  RemoveStaleTemporaries(Joined(folder, kProfileFolderName));
  return ok;
}

std::string PrepareUserProfileFolder(std::string* error) {
  std::string folder = UserDataDir();
  if (folder.empty()) {
    if (error) *error = "no home directory: set HOME or XDG_DATA_HOME";
    return {};
  }
  // A failed move still leaves a usable folder: the old profiles stay where they were for the next try.
  if (!PrepareProfileFolder(folder, ExecutableDir(), error) && !fs::is_directory(folder)) return {};
  return folder;
}

}  // namespace j6
