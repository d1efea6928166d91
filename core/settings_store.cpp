#include "core/settings_store.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "core/key_assign_table.h"
#include "platform/byte_order.h"
#include "platform/log/log.h"

namespace j6 {

namespace {

using Word = std::array<uint8_t, 4>;

Word WordBytes(uint32_t value) {
  Word bytes;
  StoreLe32(bytes.data(), value);
  return bytes;
}

// The five values in their fixed order, each as a window on the image's bytes.
struct ValueBuffers {
  explicit ValueBuffers(SettingsImage& image)
      : rate(WordBytes(image.rateSetting)), profile(WordBytes(image.proSettingSel)) {
    reads[0] = {kKeySettingName, image.keySetting};
    reads[1] = {kMacroSettingName, image.macroSetting};
    reads[2] = {kCombSettingName, image.combSetting};
    reads[3] = {kRateSettingName, rate};
    reads[4] = {kProSettingSelName, profile};
  }

  Word rate;
  Word profile;
  std::array<RegValueRead, 5> reads;
};

enum ValueIndex { kKey, kMacro, kComb, kRate, kProfile };

// Opens the key, creating it when it cannot be opened. Tells whether it was newly created, so values
// another process wrote in the meantime are read rather than overwritten with defaults.
bool OpenOrCreate(IRegistry& registry, std::unique_ptr<IRegistryKey>& key, bool& created) {
  created = false;
  if (registry.OpenKey(kSettingsKeyPath, key) == RegStatus::kSuccess) return true;
  RegDisposition disposition{};
  if (registry.CreateKey(kSettingsKeyPath, key, &disposition) != RegStatus::kSuccess) return false;
  created = disposition == RegDisposition::kCreatedNewKey;
  return true;
}

std::vector<RegValueWrite> AllWrites(const SettingsImage& image, const Word& rate, const Word& profile) {
  return {
      {kKeySettingName, kRegBinary, image.keySetting},   {kMacroSettingName, kRegBinary, image.macroSetting},
      {kCombSettingName, kRegBinary, image.combSetting}, {kRateSettingName, kRegBinary, rate},
      {kProSettingSelName, kRegBinary, profile},
  };
}

void ResetKeySetting(const KeyLayout& layout, SettingsImage& image, CKeyAssignTable* keyTable) {
  if (keyTable != nullptr) {
    keyTable->BuildDefaults(layout, image.keySetting);
  } else {
    BuildDefaultKeySetting(layout, image.keySetting);
  }
}

void ResetAll(const KeyLayout& layout, SettingsImage& image, CKeyAssignTable* keyTable) {
  ResetSettingsToDefaults(layout, image);
  ResetKeySetting(layout, image, keyTable);
}

}  // namespace

void BuildDefaultKeySetting(const KeyLayout& layout, KeySettingBytes& table) {
  table.fill(0);
  for (int i = 0; i < kKeyCount; ++i) WriteKeyAssignment(table, i, {layout[i].code, TypeDefault, 0});
}

void ResetSettingsToDefaults(const KeyLayout& layout, SettingsImage& image) {
  BuildDefaultKeySetting(layout, image.keySetting);
  image.macroSetting.fill(0);
  image.combSetting.fill(0);
  image.rateSetting = kDefaultRate;
  image.proSettingSel = 0;
}

bool LoadSettingsWithDefaults(IRegistry& registry, const KeyLayout& layout, SettingsImage& image,
                              CKeyAssignTable* keyTable) {
  std::unique_ptr<IRegistryKey> key;
  bool created = false;
  if (!OpenOrCreate(registry, key, created)) {
    ResetAll(layout, image, keyTable);
    return false;
  }
  if (created) {
    ResetAll(layout, image, keyTable);
    const Word rate = WordBytes(image.rateSetting);
    const Word profile = WordBytes(image.proSettingSel);
    // A failed write changes nothing in memory: the next start writes the defaults again.
    if (key->SetValues(AllWrites(image, rate, profile)) != RegStatus::kSuccess) {
      log::Warning("the default settings were not stored");
    }
    return true;
  }

  ValueBuffers buffers(image);
  if (key->QueryValues(buffers.reads) != RegStatus::kSuccess) {
    // The values exist but cannot be read now: never overwrite them with defaults.
    ResetAll(layout, image, keyTable);
    return false;
  }
  auto usable = [&](ValueIndex i) {
    return buffers.reads[i].status == RegStatus::kSuccess && buffers.reads[i].type == kRegBinary;
  };

  std::vector<ValueIndex> repaired;
  if (usable(kKey)) {
    if (keyTable != nullptr) keyTable->LoadFromTable(image.keySetting);
  } else {
    ResetKeySetting(layout, image, keyTable);
    repaired.push_back(kKey);
  }
  if (!usable(kMacro)) {
    image.macroSetting.fill(0);
    repaired.push_back(kMacro);
  }
  if (!usable(kComb)) {
    image.combSetting.fill(0);
    repaired.push_back(kComb);
  }
  if (usable(kRate)) {
    image.rateSetting = LoadLe32(buffers.rate.data());
  } else {
    image.rateSetting = kDefaultRate;
    repaired.push_back(kRate);
  }
  if (usable(kProfile)) {
    image.proSettingSel = LoadLe32(buffers.profile.data());
  } else {
    image.proSettingSel = 0;
    repaired.push_back(kProfile);
  }

  if (!repaired.empty()) {
    const Word rate = WordBytes(image.rateSetting);
    const Word profile = WordBytes(image.proSettingSel);
    const std::vector<RegValueWrite> all = AllWrites(image, rate, profile);
    std::vector<RegValueWrite> writes;
    writes.reserve(repaired.size());
    for (ValueIndex i : repaired) writes.push_back(all[i]);
    // The repaired values are in memory either way; the next start repairs them again.
    if (key->SetValues(writes) != RegStatus::kSuccess) log::Warning("the repaired settings were not stored");
  }
  return true;
}

bool ReloadSettings(IRegistry& registry, SettingsImage& image) {
  std::unique_ptr<IRegistryKey> key;
  if (registry.OpenKey(kSettingsKeyPath, key) != RegStatus::kSuccess) return false;
  // Read into a copy, so a hive that fails mid-read leaves the image as it was.
  auto copy = std::make_unique<SettingsImage>(image);
  ValueBuffers buffers(*copy);
  if (key->QueryValues(buffers.reads) != RegStatus::kSuccess) return false;
  copy->rateSetting = LoadLe32(buffers.rate.data());
  copy->proSettingSel = LoadLe32(buffers.profile.data());
  image = *copy;
  return true;
}

bool SaveAllSettings(IRegistry& registry, const SettingsImage& image) {
  return WriteAllSettings(registry, image) == RegStatus::kSuccess;
}

RegStatus WriteAllSettings(IRegistry& registry, const SettingsImage& image) {
  std::unique_ptr<IRegistryKey> key;
  RegStatus status = registry.OpenKey(kSettingsKeyPath, key);
  if (status != RegStatus::kSuccess && status != RegStatus::kBusy)
    status = registry.CreateKey(kSettingsKeyPath, key);
  if (status != RegStatus::kSuccess) return status;
  const Word rate = WordBytes(image.rateSetting);
  const Word profile = WordBytes(image.proSettingSel);
  return key->SetValues(AllWrites(image, rate, profile));
}

bool SaveProfileSelection(IRegistry& registry, uint32_t profileSel) {
  std::unique_ptr<IRegistryKey> key;
  bool created = false;
  if (!OpenOrCreate(registry, key, created)) return false;
  return key->SetValue(kProSettingSelName, kRegBinary, WordBytes(profileSel)) == RegStatus::kSuccess;
}

bool SaveRateSetting(IRegistry& registry, uint32_t rate) {
  return WriteRateSetting(registry, rate) == RegStatus::kSuccess;
}

RegStatus WriteRateSetting(IRegistry& registry, uint32_t rate) {
  std::unique_ptr<IRegistryKey> key;
  if (const RegStatus status = registry.OpenKey(kSettingsKeyPath, key); status != RegStatus::kSuccess) {
    return status;
  }
  return key->SetValue(kRateSettingName, kRegBinary, WordBytes(rate));
}

}  // namespace j6
