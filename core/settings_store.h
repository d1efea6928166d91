// The five settings values in the per-user hive, under one key: loaded with repair at start-up, reloaded
// as they are when the service applies them, and saved whole. Every value keeps its fixed size; a value
// that cannot be used is replaced by its default and written back.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/key_layout.h"
#include "core/settings_record.h"
#include "platform/registry/registry.h"

namespace j6 {

class CKeyAssignTable;

inline constexpr std::string_view kSettingsKeyPath = "Software\\Zomak\\J6";
inline constexpr std::string_view kKeySettingName = "KeySetting";
inline constexpr std::string_view kMacroSettingName = "MacroSetting";
inline constexpr std::string_view kCombSettingName = "CombSetting";
inline constexpr std::string_view kRateSettingName = "RateSetting";
inline constexpr std::string_view kProSettingSelName = "ProSettingSel";

// Zeroes the table, then entry i becomes {code of layout key i, type 1, value 0}; keys the layout did not
// fill give code 0.
void BuildDefaultKeySetting(const KeyLayout& layout, KeySettingBytes& table);

// All five values at their defaults: the layout's key table, no macros or combinations, rate 8, profile 0.
void ResetSettingsToDefaults(const KeyLayout& layout, SettingsImage& image);

// Opens the key, creating it with all five defaults when it does not exist; otherwise reads every value,
// replacing (and writing back) each one that is absent, larger than its size or not REG_BINARY. A shorter
// value fills the start of its image and leaves the rest as it was. When a key table is given it is
// rebuilt from the KeySetting read, or reset with the default key table. Returns false when the hive
// could not be reached; the images then hold the defaults and nothing is written.
[[nodiscard]] bool LoadSettingsWithDefaults(IRegistry& registry, const KeyLayout& layout,
                                            SettingsImage& image, CKeyAssignTable* keyTable = nullptr);

// Reads the five values as they are, without checks or defaults; values that cannot be read leave their
// image unchanged. Returns false, with the image unchanged, when the key cannot be opened.
[[nodiscard]] bool ReloadSettings(IRegistry& registry, SettingsImage& image);

// Writes the five values, each with its full size, in one transaction (the key is created if needed).
[[nodiscard]] bool SaveAllSettings(IRegistry& registry, const SettingsImage& image);
// The same with the hive's status, for callers that tell a busy hive (kBusy) from a broken one.
[[nodiscard]] RegStatus WriteAllSettings(IRegistry& registry, const SettingsImage& image);
// Writes ProSettingSel alone (the key is created if needed).
[[nodiscard]] bool SaveProfileSelection(IRegistry& registry, uint32_t profileSel);
// Writes RateSetting alone into an existing key; a missing key is not created.
[[nodiscard]] bool SaveRateSetting(IRegistry& registry, uint32_t rate);
[[nodiscard]] RegStatus WriteRateSetting(IRegistry& registry, uint32_t rate);

}  // namespace j6
