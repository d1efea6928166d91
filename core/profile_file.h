// tagProfileFile: one profile's file, 185476 bytes with no header. It carries the name, the bound program,
// the note, the automatic-switching flag and byte copies of the CombSetting, MacroSetting and KeySetting
// values. The fields are read and written at fixed offsets; every byte of the file survives a read and a
// write, text fields included past their terminators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "core/settings_record.h"

namespace j6 {

inline constexpr size_t kProfileNameOffset = 0;
inline constexpr size_t kProfileProgramOffset = 520;
inline constexpr size_t kProfileNoteOffset = 1040;
inline constexpr size_t kProfileAutoSwitchOffset = 1560;
inline constexpr size_t kProfileCombinationsOffset = 1564;
inline constexpr size_t kProfileMacrosOffset = 53968;
inline constexpr size_t kProfileKeysOffset = 184372;
inline constexpr size_t kProfileFileSize = 185476;

static_assert(kProfileProgramOffset == kProfileNameOffset + size_t{kNameUnits} * 2);
static_assert(kProfileNoteOffset == kProfileProgramOffset + size_t{kNameUnits} * 2);
static_assert(kProfileAutoSwitchOffset == kProfileNoteOffset + size_t{kNameUnits} * 2);
static_assert(kProfileCombinationsOffset == kProfileAutoSwitchOffset + 4);
static_assert(kProfileMacrosOffset == kProfileCombinationsOffset + kCombSettingSize);
static_assert(kProfileKeysOffset == kProfileMacrosOffset + kMacroSettingSize);
static_assert(kProfileFileSize == kProfileKeysOffset + kKeySettingSize);

struct tagProfileFile {
  NameField name{};     // the profile's name as last written
  NameField program{};  // full path of the bound program, empty when none
  NameField note{};
  uint32_t autoSwitch = 0;  // 1: switch to this profile while the program is in front
  CombSettingBytes combinations{};
  MacroSettingBytes macros{};
  KeySettingBytes keys{};
  bool operator==(const tagProfileFile&) const = default;
};

// Fills profile from a file's bytes: a shorter file leaves the rest zero, a longer one is read up to the
// record's size.
void DecodeProfileFile(std::span<const uint8_t> bytes, tagProfileFile& profile);
void EncodeProfileFile(const tagProfileFile& profile, std::span<uint8_t, kProfileFileSize> bytes);

// File access. A read that fails (missing, unreadable, a folder) leaves profile untouched; bytesRead tells
// readers that need a complete file how much there was. A write replaces the file in one rename, so a
// crash leaves either the old or the new profile on disk.
bool ReadProfileFile(const std::string& path, tagProfileFile& profile, std::error_code& ec,
                     size_t* bytesRead = nullptr);
bool WriteProfileFile(const std::string& path, const tagProfileFile& profile, std::error_code& ec);

}  // namespace j6
