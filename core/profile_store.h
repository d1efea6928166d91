// ProfileStore: the seven profile slots, their files and the index Profile.ini. The main window resolves,
// creates, loads, saves and resets the current slot's file; the profile page loads all seven slots into
// rows, edits them, imports and exports files, writes the rows and the index, and hands one row over as
// the current profile. The service resolves slots and reads the index through the same calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/key_assign_table.h"
#include "core/key_layout.h"
#include "core/profile_file.h"
#include "core/profile_paths.h"
#include "core/profile_row.h"
#include "core/settings_record.h"
#include "platform/message_box.h"

namespace j6 {

// The current profile as the main window shows and saves it.
struct CurrentProfile {
  std::u16string name;
  std::u16string note;
  std::u16string programPath;
  std::u16string programFileName;  // file name and extension of programPath
  uint32_t autoSwitch = 0;
  bool operator==(const CurrentProfile&) const = default;
};

using ProfileRows = std::array<ProfileRow, kProfileSlotCount>;

class ProfileStore {
 public:
  // layout: the key layout, for the default key table of files the main window creates. messageBox: where
  // file errors of the main window's writers are shown; null keeps them silent (the service).
  ProfileStore(ProfilePaths paths, const KeyLayout& layout, IMessageBox* messageBox);

  const ProfilePaths& Paths() const { return m_paths; }

  // The index entry of a slot as the private-profile read gives it (the default name when the index or
  // the key is missing), cut to 259 units.
  std::u16string ReadIndexEntry(int slot) const;
  // The file an index entry names: the entry when it is a full path, otherwise the slot's default file.
  std::u16string PathFromEntry(int slot, std::u16string_view entry) const;

  // ---- Main window ----

  // The path of a slot's file, creating the default file (and recording it in the index) when no file is
  // there. Nothing when the executable's directory is gone or the default file could not be written (the
  // error has then been shown). A slot outside 0..6 is taken as 0.
  std::optional<std::u16string> ResolveSlot(int slot);
  // Writes a new file for the slot at its default path (layout order keys, default name) and records it
  // in the index. An existing file of that name is never replaced: a free name is taken instead. Returns
  // the path written, or nothing after showing the file error.
  std::optional<std::u16string> CreateDefaultFile(int slot);
  // Replaces the current profile, the three setting tables and the key table with the file's contents.
  // False, with everything unchanged, when the file cannot be read.
  bool LoadCurrent(const std::u16string& path, CurrentProfile& current, SettingsImage& settings,
                   CKeyAssignTable& keyTable) const;
  // Resolves and loads slot proSettingSel (a value outside 0..6 becomes 0 in settings too).
  bool LoadCurrentSlot(SettingsImage& settings, CurrentProfile& current, CKeyAssignTable& keyTable);
  // Writes the current profile, the macro and combination tables and the key table into the current
  // slot's file. False after showing the file error, or when the slot could not be resolved.
  bool SaveCurrent(SettingsImage& settings, const CurrentProfile& current, CKeyAssignTable& keyTable);
  // What SaveCurrent writes, composed into image but not written, for a caller that stores it together
  // with the registry; the file's path, or nothing when the slot could not be resolved.
  std::optional<std::u16string> ComposeCurrent(SettingsImage& settings, const CurrentProfile& current,
                                               CKeyAssignTable& keyTable, tagProfileFile& image);
  // Rewrites the current slot's file as a fresh profile named after the file, with the key table as it is
  // (already reset by the caller) in default form, and makes that the current profile. Errors are silent.
  bool ResetCurrent(SettingsImage& settings, CurrentProfile& current, CKeyAssignTable& keyTable);

  // ---- Profile page ----

  // Loads all seven rows when the profile folder exists (false, and all rows empty, when it does not).
  bool LoadRows(ProfileRows& rows, CKeyAssignTable& keyTable);
  // Loads one slot into a row. A slot whose file cannot be read gets a new default file (key table in
  // default form), without touching the index.
  void LoadRow(int slot, ProfileRow& row, CKeyAssignTable& keyTable);
  // Writes a row's image to its path; false when the row has no path or the write failed.
  bool WriteRow(const ProfileRow& row) const;
  // Writes rows 0..6 in order (what OK on the page does); errors are ignored.
  void WriteRows(const ProfileRows& rows) const;
  // The row takes the chosen file where it lies; false and nothing changed when it cannot be read.
  bool ImportRow(ProfileRow& row, const std::u16string& chosenPath) const;
  // The row's image, edits included, into the chosen file; the row keeps its own path.
  bool ExportRow(const ProfileRow& row, const std::u16string& chosenPath) const;
  // Profile1..Profile7 = the rows' paths (an empty path writes an empty value).
  void WriteIndex(const ProfileRows& rows) const;
  // The row becomes the current profile of slot `slot`: its macro and combination areas replace the
  // tables, its keys rebuild the key table, and its file is written once more with the result. A row
  // without a file is refused (false, nothing changed).
  bool TakeRowAsCurrent(const ProfileRow& row, int slot, SettingsImage& settings, CKeyAssignTable& keyTable,
                        CurrentProfile& current) const;

 private:
  std::u16string FreeDefaultFile(int slot) const;
  bool EnsureProfileDir(std::error_code& ec) const;
  void ReportFileError(const std::u16string& path, const std::error_code& ec) const;

  ProfilePaths m_paths;
  const KeyLayout& m_layout;
  IMessageBox* m_messageBox;
};

}  // namespace j6
