// Profiles bound to programs: the list of programs whose arrival in front switches the profile, and the
// loading of a profile's settings when it does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/profile_store.h"
#include "core/settings_record.h"
#include "platform/message_box.h"

namespace j6 {

struct ProgramRecord {
  NameField program{};        // file name and extension, zero-terminated; empty in an unused record
  uint32_t profileIndex = 0;  // 0..6
  bool operator==(const ProgramRecord&) const = default;
};

// Filled from the front in profile order; unused records are all zero.
using ProgramList = std::array<ProgramRecord, kProfileSlotCount>;

// Rebuilds the list from the seven profile files, creating a default file (and its index entry) for a
// slot that has none. A file that cannot be read whole is left out. Nothing changes when the
// executable's directory is gone.
void BuildProgramList(ProfileStore& store, ProgramList& list);

// The profile of the first record naming this program, letter case of ASCII letters aside.
std::optional<uint32_t> FindBoundProfile(const ProgramList& list, std::u16string_view programName);

// Copies the combinations, macros and keys of profile `index` into the settings. A file that cannot be
// opened or is shorter than a profile changes nothing; its error is shown and false returned.
bool ReadProfileSettings(const ProfileStore& store, int index, SettingsImage& settings,
                         IMessageBox& messageBox);

}  // namespace j6
