#include "core/profile_store.h"

#include <filesystem>
#include <memory>

#include "core/settings_store.h"
#include "platform/ini/private_profile.h"
#include "platform/log/log.h"
#include "platform/process/user_dirs.h"
#include "text/utf16.h"

namespace j6 {

namespace {

namespace fs = std::filesystem;

fs::path FsPath(std::u16string_view path) {
  return fs::path(FileSystemPath(path));
}

// Anything at the path counts, a dangling link included: such a name is taken. A path that cannot be
// examined at all (a folder without search permission, a link loop) holds nothing this program could
// replace either, and must not count as taken: the search for a free name would never end.
bool Occupied(std::u16string_view path) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(FsPath(path), ec).type();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

bool IsDirectory(std::u16string_view path) {
  std::error_code ec;
  return fs::is_directory(FsPath(path), ec);
}

// A profile can only be a regular file (or a link to one). Anything else at a slot's path, a folder say,
// would break the slot for good, so it counts as no file: the slot gets a default file under a free name.
bool IsProfileFile(std::u16string_view path) {
  std::error_code ec;
  return fs::is_regular_file(FsPath(path), ec);
}

CurrentProfile ProfileOf(const tagProfileFile& image, std::u16string name) {
  CurrentProfile current;
  current.name = std::move(name);
  current.note = NameText(image.note);
  current.programPath = NameText(image.program);
  current.programFileName = FileNameWithExtension(current.programPath);
  current.autoSwitch = image.autoSwitch;
  return current;
}

}  // namespace

ProfileStore::ProfileStore(ProfilePaths paths, const KeyLayout& layout, IMessageBox* messageBox)
    : m_paths(std::move(paths)), m_layout(layout), m_messageBox(messageBox) {}

std::u16string ProfileStore::ReadIndexEntry(int slot) const {
  if (!m_paths.Known()) return m_paths.DefaultName(slot);
  std::u16string entry = GetPrivateProfileString(kIndexSection, IndexKey(slot), m_paths.DefaultName(slot),
                                                 FileSystemPath(m_paths.IndexFile()));
  if (entry.size() > kIndexValueUnits) entry.resize(kIndexValueUnits);
  return entry;
}

std::u16string ProfileStore::PathFromEntry(int slot, std::u16string_view entry) const {
  // A missing key reads as the bare default name, which must not be looked up in the working directory.
  if (!entry.empty() && entry.front() == u'/') return std::u16string(entry);
  return m_paths.DefaultFile(slot);
}

std::optional<std::u16string> ProfileStore::ResolveSlot(int slot) {
  slot = ValidSlot(slot);
  if (!m_paths.Known() || !IsDirectory(m_paths.Folder())) return std::nullopt;
  std::u16string entry;
  if (Occupied(m_paths.IndexFile())) entry = ReadIndexEntry(slot);
  std::u16string path = PathFromEntry(slot, entry);
  if (IsProfileFile(path)) return path;
  return CreateDefaultFile(slot);
}

std::optional<std::u16string> ProfileStore::CreateDefaultFile(int slot) {
  slot = ValidSlot(slot);
  if (!m_paths.Known()) return std::nullopt;
  std::error_code ec;
  if (!EnsureProfileDir(ec)) {
    ReportFileError(m_paths.ProfileDir(), ec);
    return std::nullopt;
  }
  const std::u16string path = FreeDefaultFile(slot);
  auto image = std::make_unique<tagProfileFile>();
  SetNameText(image->name, FileTitle(path));
  BuildDefaultKeySetting(m_layout, image->keys);
  if (!WriteProfileFile(FileSystemPath(path), *image, ec)) {
    ReportFileError(path, ec);
    return std::nullopt;
  }
  // The file is there; an index that does not name it finds it again under its default name.
  if (!WritePrivateProfileString(kIndexSection, IndexKey(slot), path, FileSystemPath(m_paths.IndexFile()))) {
    log::Warning("the profile index does not name %s", Utf16ToUtf8(path).c_str());
  }
  return path;
}

bool ProfileStore::LoadCurrent(const std::u16string& path, CurrentProfile& current, SettingsImage& settings,
                               CKeyAssignTable& keyTable) const {
  auto image = std::make_unique<tagProfileFile>();
  std::error_code ec;
  if (!ReadProfileFile(FileSystemPath(path), *image, ec)) return false;
  current = ProfileOf(*image, NameText(image->name));
  settings.combSetting = image->combinations;
  settings.macroSetting = image->macros;
  settings.keySetting = image->keys;
  keyTable.LoadFromTable(settings.keySetting);
  return true;
}

bool ProfileStore::LoadCurrentSlot(SettingsImage& settings, CurrentProfile& current,
                                   CKeyAssignTable& keyTable) {
  settings.proSettingSel = static_cast<uint32_t>(ValidSlot(settings.proSettingSel));
  const auto path = ResolveSlot(static_cast<int>(settings.proSettingSel));
  return path && LoadCurrent(*path, current, settings, keyTable);
}

std::optional<std::u16string> ProfileStore::ComposeCurrent(SettingsImage& settings,
                                                           const CurrentProfile& current,
                                                           CKeyAssignTable& keyTable, tagProfileFile& image) {
  settings.proSettingSel = static_cast<uint32_t>(ValidSlot(settings.proSettingSel));
  auto path = ResolveSlot(static_cast<int>(settings.proSettingSel));
  if (!path) return std::nullopt;
  image = tagProfileFile{};
  std::error_code ec;
  // Only the file's keys area is used from it: a key table that cannot be stored leaves those keys as
  // they were rather than wiping them.
  ReadProfileFile(FileSystemPath(*path), image, ec);
  SetNameText(image.name, current.name);
  SetNameText(image.program, current.programPath);
  SetNameText(image.note, current.note);
  image.autoSwitch = current.autoSwitch;
  image.combinations = settings.combSetting;
  image.macros = settings.macroSetting;
  keyTable.Store(CKeyAssignTable::StoreForm::kProfileFile, image.keys);
  return path;
}

bool ProfileStore::SaveCurrent(SettingsImage& settings, const CurrentProfile& current,
                               CKeyAssignTable& keyTable) {
  auto image = std::make_unique<tagProfileFile>();
  const auto path = ComposeCurrent(settings, current, keyTable, *image);
  if (!path) return false;
  std::error_code ec;
  if (!WriteProfileFile(FileSystemPath(*path), *image, ec)) {
    ReportFileError(*path, ec);
    return false;
  }
  return true;
}

bool ProfileStore::ResetCurrent(SettingsImage& settings, CurrentProfile& current, CKeyAssignTable& keyTable) {
  settings.proSettingSel = static_cast<uint32_t>(ValidSlot(settings.proSettingSel));
  const auto path = ResolveSlot(static_cast<int>(settings.proSettingSel));
  if (!path) return false;
  auto image = std::make_unique<tagProfileFile>();
  const std::u16string name = FileTitle(*path);
  SetNameText(image->name, name);
  keyTable.Store(CKeyAssignTable::StoreForm::kDefault, image->keys);
  std::error_code ec;
  const bool written = WriteProfileFile(FileSystemPath(*path), *image, ec);
  current = CurrentProfile{};
  current.name = name;
  return written;
}

bool ProfileStore::LoadRows(ProfileRows& rows, CKeyAssignTable& keyTable) {
  for (ProfileRow& row : rows) row.Clear();
  if (!m_paths.Known() || !IsDirectory(m_paths.ProfileDir())) return false;
  for (int slot = 0; slot < kProfileSlotCount; ++slot) LoadRow(slot, rows[slot], keyTable);
  return true;
}

void ProfileStore::LoadRow(int slot, ProfileRow& row, CKeyAssignTable& keyTable) {
  slot = ValidSlot(slot);
  if (!m_paths.Known()) {
    row.Clear();
    return;
  }
  std::u16string path = PathFromEntry(slot, ReadIndexEntry(slot));
  auto image = std::make_unique<tagProfileFile>();
  std::error_code ec;
  if (ReadProfileFile(FileSystemPath(path), *image, ec)) {
    row.Fill(*image, std::move(path));
    return;
  }
  path = FreeDefaultFile(slot);
  SetNameText(image->name, FileTitle(path));
  keyTable.Store(CKeyAssignTable::StoreForm::kDefault, image->keys);
  if (EnsureProfileDir(ec)) WriteProfileFile(FileSystemPath(path), *image, ec);
  row.Fill(*image, std::move(path));
}

bool ProfileStore::WriteRow(const ProfileRow& row) const {
  if (row.Empty()) return false;
  std::error_code ec;
  return WriteProfileFile(FileSystemPath(row.Path()), row.Image(), ec);
}

void ProfileStore::WriteRows(const ProfileRows& rows) const {
  for (const ProfileRow& row : rows) WriteRow(row);
}

bool ProfileStore::ImportRow(ProfileRow& row, const std::u16string& chosenPath) const {
  auto image = std::make_unique<tagProfileFile>();
  std::error_code ec;
  if (!ReadProfileFile(FileSystemPath(chosenPath), *image, ec)) return false;
  row.Fill(*image, chosenPath);
  return true;
}

bool ProfileStore::ExportRow(const ProfileRow& row, const std::u16string& chosenPath) const {
  std::error_code ec;
  return WriteProfileFile(FileSystemPath(chosenPath), row.Image(), ec);
}

void ProfileStore::WriteIndex(const ProfileRows& rows) const {
  if (!m_paths.Known()) return;
  const std::string index = FileSystemPath(m_paths.IndexFile());
  for (int slot = 0; slot < kProfileSlotCount; ++slot) {
    if (!WritePrivateProfileString(kIndexSection, IndexKey(slot), rows[slot].Path(), index)) {
      log::Warning("profile %d was not written to the profile index %s", slot + 1, index.c_str());
    }
  }
}

bool ProfileStore::TakeRowAsCurrent(const ProfileRow& row, int slot, SettingsImage& settings,
                                    CKeyAssignTable& keyTable, CurrentProfile& current) const {
  // An empty row (no profile folder) holds no profile; taking it would wipe every assignment.
  if (row.Empty()) return false;
  settings.macroSetting = row.Image().macros;
  settings.combSetting = row.Image().combinations;
  keyTable.LoadFromTable(row.Image().keys);

  auto image = std::make_unique<tagProfileFile>(row.Image());
  SetNameText(image->name, row.Name());
  image->combinations = settings.combSetting;
  image->macros = settings.macroSetting;
  keyTable.Store(CKeyAssignTable::StoreForm::kProfileFile, image->keys);
  std::error_code ec;
  WriteProfileFile(FileSystemPath(row.Path()), *image, ec);

  current = ProfileOf(row.Image(), row.Name());
  settings.proSettingSel = static_cast<uint32_t>(ValidSlot(slot));
  return true;
}

std::u16string ProfileStore::FreeDefaultFile(int slot) const {
  std::u16string path = m_paths.DefaultFile(slot);
  for (int copy = 2; Occupied(path); ++copy) {
    path = m_paths.ProfileDir() + u'/' + m_paths.DefaultName(slot) + u" (" + Widen(std::to_string(copy)) +
           u").pro";
  }
  return path;
}

bool ProfileStore::EnsureProfileDir(std::error_code& ec) const {
  // Private like its files, whatever the umask; a folder that cannot be examined is a file error.
  return EnsurePrivateFolder(FileSystemPath(m_paths.ProfileDir()), ec);
}

void ProfileStore::ReportFileError(const std::u16string& path, const std::error_code& ec) const {
  if (m_messageBox == nullptr) return;
  m_messageBox->Show(path + u": " + Utf8ToUtf16(ec.message()), u"", kMbOk | kMbIconError);
}

}  // namespace j6
