// The byte layouts of the five per-user settings values and the records inside them. The values are kept
// as the exact byte images the registry and the profile files hold; the records are read and written at
// explicit offsets, so nothing depends on how the compiler lays out a struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace j6 {

inline constexpr int kKeyCount = 92;
inline constexpr size_t kKeyAssignmentSize = 12;
inline constexpr size_t kKeySettingSize = 1104;
static_assert(kKeyCount * kKeyAssignmentSize == kKeySettingSize);

inline constexpr int kNameUnits = 260;  // UTF-16 units of a name field, terminator included

inline constexpr int kMacroRecordCount = 100;
inline constexpr int kMacroEventCapacity = 96;  // room in the record
inline constexpr int kMacroEventLimit = 95;     // what fits the keyboard's macro block
inline constexpr size_t kMacroEventSize = 8;
inline constexpr size_t kMacroEventsOffset = 16;
inline constexpr size_t kMacroNameOffset = 784;
inline constexpr size_t kMacroInfoSize = 1304;
inline constexpr size_t kMacroCountOffset = 130400;
inline constexpr size_t kMacroSettingSize = 130404;
static_assert(kMacroEventsOffset + kMacroEventCapacity * kMacroEventSize == kMacroNameOffset);
static_assert(kMacroNameOffset + size_t{kNameUnits} * 2 == kMacroInfoSize);
static_assert(kMacroRecordCount * kMacroInfoSize == kMacroCountOffset);
static_assert(kMacroCountOffset + 4 == kMacroSettingSize);

inline constexpr int kCombRecordCount = 100;
inline constexpr int kCombKeysPerRecord = 4;
inline constexpr size_t kCombNameOffset = 4;
inline constexpr size_t kCombKeySize = 524;
inline constexpr size_t kCombCountOffset = 52400;
inline constexpr size_t kCombSettingSize = 52404;
static_assert(kCombNameOffset + size_t{kNameUnits} * 2 == kCombKeySize);
static_assert(kCombRecordCount * kCombKeySize == kCombCountOffset);
static_assert(kCombCountOffset + 4 == kCombSettingSize);

inline constexpr size_t kRateSettingSize = 4;
inline constexpr size_t kProSettingSelSize = 4;
inline constexpr uint32_t kDefaultRate = 8;
// The report-rate codes the keyboard knows: 1, 2 and 8.
constexpr bool IsReportRateCode(uint64_t code) {
  return code == 1 || code == 2 || code == 8;
}
// A code is the time between two reports in milliseconds: 8, 2 and 1 are 125, 500 and 1000 Hz.
constexpr uint32_t ReportRateHz(uint32_t code) {
  return code == 0 ? 0 : 1000 / code;
}

using KeySettingBytes = std::array<uint8_t, kKeySettingSize>;
using MacroSettingBytes = std::array<uint8_t, kMacroSettingSize>;
using CombSettingBytes = std::array<uint8_t, kCombSettingSize>;
using NameField = std::array<char16_t, kNameUnits>;

enum AssignmentType : uint32_t {
  TypeDefault = 1,
  TypeBase = 2,
  TypeMouse = 3,
  TypeMacro = 4,
  TypeMedia = 5,
  TypeEdit = 6,
  TypeMedia2 = 7,
  TypeCombination = 8,
  TypeSingleKey = 9,
};

struct KeyAssignment {
  uint32_t keyCode = 0;
  uint32_t type = 0;
  uint32_t value = 0;
  bool operator==(const KeyAssignment&) const = default;
};

struct MacroEvent {
  uint8_t keyCode = 0;
  uint8_t direction = 0;  // 1 key up, 0 key down
  int32_t delay = 0;      // milliseconds after this event
  bool operator==(const MacroEvent&) const = default;
};

struct tagMacroInfo {
  int32_t delaysRecorded = 0;
  int32_t loopEnabled = 0;
  int32_t loopCount = 0;
  uint16_t eventCount = 0;
  std::array<MacroEvent, kMacroEventCapacity> events{};
  NameField name{};
  bool operator==(const tagMacroInfo&) const = default;
};

struct tagCombKey {
  std::array<uint8_t, kCombKeysPerRecord> keys{};
  NameField name{};
  bool operator==(const tagCombKey&) const = default;
};

KeyAssignment ReadKeyAssignment(const KeySettingBytes& bytes, int index);
void WriteKeyAssignment(KeySettingBytes& bytes, int index, const KeyAssignment& entry);

tagMacroInfo ReadMacroInfo(const MacroSettingBytes& bytes, int index);
void WriteMacroInfo(MacroSettingBytes& bytes, int index, const tagMacroInfo& info);
uint32_t ReadMacroCount(const MacroSettingBytes& bytes);
void WriteMacroCount(MacroSettingBytes& bytes, uint32_t count);

tagCombKey ReadCombKey(const CombSettingBytes& bytes, int index);
void WriteCombKey(CombSettingBytes& bytes, int index, const tagCombKey& comb);
uint32_t ReadCombCount(const CombSettingBytes& bytes);
void WriteCombCount(CombSettingBytes& bytes, uint32_t count);

// A name field up to its terminator, and a text stored into one (cut to 259 units, zero-filled).
std::u16string NameText(const NameField& field);
void SetNameText(NameField& field, std::u16string_view text);

// One application's in-memory image of the five values.
struct SettingsImage {
  KeySettingBytes keySetting{};
  MacroSettingBytes macroSetting{};
  CombSettingBytes combSetting{};
  uint32_t rateSetting = kDefaultRate;
  uint32_t proSettingSel = 0;
};

}  // namespace j6
