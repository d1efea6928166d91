#include "core/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/key_assign_table.h"
#include "platform/registry/sqlite_registry.h"
#include "settings_test_support.h"
#include "tests/support/doubles/memory_registry.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/scratch_dir.h"

namespace j6 {
namespace {

using testing::LayoutOf;
using testing::ShuffledCodes;

constexpr std::string_view kPath = kSettingsKeyPath;

std::vector<uint8_t> Word(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

template <typename Array>
std::vector<uint8_t> Vec(const Array& bytes) {
  return {bytes.begin(), bytes.end()};
}

KeySettingBytes DefaultKeySetting() {
  KeySettingBytes bytes;
  BuildDefaultKeySetting(LayoutOf(ShuffledCodes()), bytes);
  return bytes;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

void ExpectValue(const MemoryRegistry& hive, std::string_view name, const std::vector<uint8_t>& data) {
  const auto value = hive.GetValue(kPath, name);
  ASSERT_TRUE(value.has_value()) << name;
  EXPECT_EQ(value->type, kRegBinary) << name;
  EXPECT_EQ(value->data.size(), data.size()) << name;
  EXPECT_TRUE(value->data == data) << name << " differs";
}

TEST(BuildDefaultKeySetting, FillsEveryEntryAndZerosTheRest) {
  auto codes = ShuffledCodes();
  codes.resize(88);
  KeySettingBytes table;
  table.fill(0xEE);
  BuildDefaultKeySetting(LayoutOf(codes), table);
  for (int i = 0; i < kKeyCount; ++i) {
    const uint8_t* p = table.data() + 12 * i;
    const std::vector<uint8_t> expected = {i < 88 ? codes[i] : uint8_t{0}, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(p, p + 12), expected) << "entry " << i;
  }
}

TEST(LoadSettingsWithDefaults, AFirstStartCreatesTheKeyWithAllFiveDefaults) {
  MemoryRegistry hive;
  auto image = std::make_unique<SettingsImage>();
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  ASSERT_TRUE(LoadSettingsWithDefaults(hive, LayoutOf(ShuffledCodes()), *image, &table));

  EXPECT_TRUE(hive.HasKey(kPath));
  EXPECT_EQ(hive.WriteCount(), 1);  // the five values in one transaction
  ExpectValue(hive, "KeySetting", Vec(DefaultKeySetting()));
  ExpectValue(hive, "MacroSetting", std::vector<uint8_t>(130404, 0));
  ExpectValue(hive, "CombSetting", std::vector<uint8_t>(52404, 0));
  ExpectValue(hive, "RateSetting", {8, 0, 0, 0});
  ExpectValue(hive, "ProSettingSel", {0, 0, 0, 0});

  EXPECT_EQ(image->keySetting, DefaultKeySetting());
  EXPECT_EQ(image->rateSetting, 8u);
  EXPECT_EQ(image->proSettingSel, 0u);
  EXPECT_EQ(table.Count(), 92u);
  EXPECT_TRUE(box.shown.empty());
}

TEST(LoadSettingsWithDefaults, AFirstStartOnTheSqliteHiveStoresTheSameBytes) {
  SqliteRegistry hive(testing::ScratchDir("first-start") + "/zomak/registry.db");
  auto image = std::make_unique<SettingsImage>();
  ASSERT_TRUE(LoadSettingsWithDefaults(hive, LayoutOf(ShuffledCodes()), *image));

  std::unique_ptr<IRegistryKey> key;
  ASSERT_EQ(hive.OpenKey(kPath, key), RegStatus::kSuccess);
  struct Expected {
    std::string_view name;
    std::vector<uint8_t> data;
  };
  const Expected expected[] = {{"KeySetting", Vec(DefaultKeySetting())},
                               {"MacroSetting", std::vector<uint8_t>(130404, 0)},
                               {"CombSetting", std::vector<uint8_t>(52404, 0)},
                               {"RateSetting", Word(8)},
                               {"ProSettingSel", Word(0)}};
  for (const Expected& e : expected) {
    std::vector<uint8_t> buffer(200000, 0xEE);
    uint32_t type = 0, size = 0;
    ASSERT_EQ(key->QueryValue(e.name, type, buffer, size), RegStatus::kSuccess) << e.name;
    EXPECT_EQ(type, kRegBinary) << e.name;
    buffer.resize(size);
    EXPECT_TRUE(buffer == e.data) << e.name;
  }

  // The next start finds the values and reads them back unchanged.
  auto again = std::make_unique<SettingsImage>();
  again->rateSetting = 1;
  ASSERT_TRUE(LoadSettingsWithDefaults(hive, LayoutOf(ShuffledCodes()), *again));
  EXPECT_EQ(again->keySetting, image->keySetting);
  EXPECT_EQ(again->rateSetting, 8u);
}

// The hive holds five valid values; one case changes one of them before the load.
struct RepairCase {
  const char* what;
  std::function<void(MemoryRegistry&)> change;
  std::vector<std::string> writtenBack;  // names repaired and written back
  std::function<void(const SettingsImage&)> check;
};

TEST(LoadSettingsWithDefaults, RepairsEachUnusableValueAndKeepsTheRest) {
  const auto validKey = Pattern(1104, 1);
  const auto validMacro = Pattern(130404, 2);
  const auto validComb = Pattern(52404, 3);
  const uint8_t previous = 0xAB;  // what the image held before the load

  const RepairCase cases[] = {
      {"all valid",
       [](MemoryRegistry&) {},
       {},
       [&](const SettingsImage& image) {
         EXPECT_EQ(Vec(image.keySetting), validKey);
         EXPECT_EQ(Vec(image.macroSetting), validMacro);
         EXPECT_EQ(Vec(image.combSetting), validComb);
         EXPECT_EQ(image.rateSetting, 2u);
         EXPECT_EQ(image.proSettingSel, 5u);
       }},
      {"RateSetting stored as REG_DWORD",
       [](MemoryRegistry& hive) { hive.PutValue(kPath, "RateSetting", kRegDword, Word(1)); },
       {"RateSetting"},
       [](const SettingsImage& image) { EXPECT_EQ(image.rateSetting, 8u); }},
      {"KeySetting of 1200 bytes",
       [](MemoryRegistry& hive) { hive.PutValue(kPath, "KeySetting", kRegBinary, Pattern(1200, 9)); },
       {"KeySetting"},
       [](const SettingsImage& image) { EXPECT_EQ(image.keySetting, DefaultKeySetting()); }},
      {"KeySetting of 100 bytes",
       [](MemoryRegistry& hive) { hive.PutValue(kPath, "KeySetting", kRegBinary, Pattern(100, 9)); },
       {},
       [&](const SettingsImage& image) {
         auto expected = std::vector<uint8_t>(1104, previous);
         const auto head = Pattern(100, 9);
         std::copy(head.begin(), head.end(), expected.begin());
         EXPECT_EQ(Vec(image.keySetting), expected);
       }},
      {"MacroSetting absent",
       [](MemoryRegistry& hive) { hive.RemoveValue(kPath, "MacroSetting"); },
       {"MacroSetting"},
       [](const SettingsImage& image) {
         EXPECT_EQ(Vec(image.macroSetting), std::vector<uint8_t>(130404, 0));
       }},
      {"CombSetting stored as REG_SZ",
       [&](MemoryRegistry& hive) { hive.PutValue(kPath, "CombSetting", kRegSz, validComb); },
       {"CombSetting"},
       [](const SettingsImage& image) { EXPECT_EQ(Vec(image.combSetting), std::vector<uint8_t>(52404, 0)); }},
      {"ProSettingSel of 2 bytes",
       [](MemoryRegistry& hive) {
         hive.PutValue(kPath, "ProSettingSel", kRegBinary, {3, 0});
       },
       {},
       [&](const SettingsImage& image) { EXPECT_EQ(image.proSettingSel, 0xABAB0003u); }},
      {"ProSettingSel of 5 bytes",
       [](MemoryRegistry& hive) {
         hive.PutValue(kPath, "ProSettingSel", kRegBinary, {3, 0, 0, 0, 0});
       },
       {"ProSettingSel"},
       [](const SettingsImage& image) { EXPECT_EQ(image.proSettingSel, 0u); }},
      {"every value unusable",
       [](MemoryRegistry& hive) {
         for (const char* name : {"MacroSetting", "CombSetting", "RateSetting", "ProSettingSel"}) {
           hive.RemoveValue(kPath, name);
         }
         hive.PutValue(kPath, "KeySetting", kRegDword, Word(1));
       },
       {"KeySetting", "MacroSetting", "CombSetting", "RateSetting", "ProSettingSel"},
       [](const SettingsImage& image) {
         EXPECT_EQ(image.keySetting, DefaultKeySetting());
         EXPECT_EQ(image.rateSetting, 8u);
       }},
  };

  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry hive;
    hive.PutValue(kPath, "KeySetting", kRegBinary, validKey);
    hive.PutValue(kPath, "MacroSetting", kRegBinary, validMacro);
    hive.PutValue(kPath, "CombSetting", kRegBinary, validComb);
    hive.PutValue(kPath, "RateSetting", kRegBinary, Word(2));
    hive.PutValue(kPath, "ProSettingSel", kRegBinary, Word(5));
    c.change(hive);
    std::map<std::string, std::vector<uint8_t>> before;
    for (const char* name : {"KeySetting", "MacroSetting", "CombSetting", "RateSetting", "ProSettingSel"}) {
      if (auto value = hive.GetValue(kPath, name)) before[name] = value->data;
    }

    auto image = std::make_unique<SettingsImage>();
    image->keySetting.fill(previous);
    image->macroSetting.fill(previous);
    image->combSetting.fill(previous);
    image->rateSetting = image->proSettingSel = 0xABABABAB;
    ASSERT_TRUE(LoadSettingsWithDefaults(hive, LayoutOf(ShuffledCodes()), *image));
    c.check(*image);

    // Repaired values are written back with their default; the others are left as they were stored.
    EXPECT_EQ(hive.WriteCount(), c.writtenBack.empty() ? 0 : 1);
    const std::map<std::string, std::vector<uint8_t>> defaults = {
        {"KeySetting", Vec(DefaultKeySetting())},
        {"MacroSetting", std::vector<uint8_t>(130404, 0)},
        {"CombSetting", std::vector<uint8_t>(52404, 0)},
        {"RateSetting", Word(8)},
        {"ProSettingSel", Word(0)}};
    for (const auto& [name, data] : defaults) {
      const bool repaired = std::count(c.writtenBack.begin(), c.writtenBack.end(), name) > 0;
      const auto value = hive.GetValue(kPath, name);
      ASSERT_TRUE(value.has_value()) << name;
      if (repaired) {
        EXPECT_EQ(value->type, kRegBinary) << name;
        EXPECT_TRUE(value->data == data) << name << " not written back with its default";
      } else {
        EXPECT_TRUE(value->data == before[name]) << name << " changed";
      }
    }
  }
}

TEST(LoadSettingsWithDefaults, RebuildsTheKeyTableFromTheStoredKeySetting) {
  MemoryRegistry hive;
  KeySettingBytes stored = DefaultKeySetting();
  const uint8_t code = ShuffledCodes()[4];
  WriteKeyAssignment(stored, 4, {code, TypeSingleKey, 300});
  hive.PutValue(kPath, "KeySetting", kRegBinary, Vec(stored));
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  auto image = std::make_unique<SettingsImage>();
  ASSERT_TRUE(LoadSettingsWithDefaults(hive, LayoutOf(ShuffledCodes()), *image, &table));
  EXPECT_EQ(image->keySetting, stored);  // the image keeps the stored bytes as they are
  EXPECT_EQ(table.Count(), 92u);
  EXPECT_EQ(table.Entries().at(code), (KeyAssignment{code, TypeSingleKey, 44}));
}

TEST(LoadSettingsWithDefaults, AnUnreachableHiveGivesDefaultsInMemoryAndWritesNothing) {
  MemoryRegistry hive;
  hive.PutValue(kPath, "RateSetting", kRegBinary, Word(2));
  hive.SetFailing(true);
  auto image = std::make_unique<SettingsImage>();
  image->macroSetting.fill(0x55);
  image->rateSetting = 1;
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  EXPECT_FALSE(LoadSettingsWithDefaults(hive, LayoutOf(ShuffledCodes()), *image, &table));
  EXPECT_EQ(image->keySetting, DefaultKeySetting());
  EXPECT_EQ(Vec(image->macroSetting), std::vector<uint8_t>(130404, 0));
  EXPECT_EQ(image->rateSetting, 8u);
  EXPECT_EQ(table.Count(), 92u);
  EXPECT_FALSE(SaveAllSettings(hive, *image));
  hive.SetFailing(false);
  EXPECT_EQ(hive.WriteCount(), 0);
  EXPECT_EQ(hive.GetValue(kPath, "RateSetting")->data, Word(2));
}

// A hive whose key cannot be opened for a moment, while another process has just created it: the
// values found there must be read, not overwritten with defaults.
class OpenFailsOnce final : public IRegistry {
 public:
  explicit OpenFailsOnce(MemoryRegistry& inner) : m_inner(inner) {}
  RegStatus OpenKey(std::string_view path, std::unique_ptr<IRegistryKey>& key) override {
    if (m_failed) return m_inner.OpenKey(path, key);
    m_failed = true;
    return RegStatus::kIoFailed;
  }
  RegStatus CreateKey(std::string_view path, std::unique_ptr<IRegistryKey>& key,
                      RegDisposition* disposition) override {
    return m_inner.CreateKey(path, key, disposition);
  }

 private:
  MemoryRegistry& m_inner;
  bool m_failed = false;
};

TEST(LoadSettingsWithDefaults, AKeyThatTurnsOutToExistIsReadNotReset) {
  MemoryRegistry hive;
  hive.PutValue(kPath, "RateSetting", kRegBinary, Word(2));
  OpenFailsOnce flaky(hive);
  auto image = std::make_unique<SettingsImage>();
  ASSERT_TRUE(LoadSettingsWithDefaults(flaky, LayoutOf(ShuffledCodes()), *image));
  EXPECT_EQ(image->rateSetting, 2u);
  EXPECT_EQ(hive.GetValue(kPath, "RateSetting")->data, Word(2));
  EXPECT_TRUE(hive.GetValue(kPath, "KeySetting").has_value());  // the missing ones were still repaired
}

TEST(ReloadSettings, ReadsTheValuesAsTheyAreWithoutChecks) {
  auto image = std::make_unique<SettingsImage>();
  image->keySetting.fill(0x11);
  image->macroSetting.fill(0x22);
  image->combSetting.fill(0x33);
  image->rateSetting = 1;
  image->proSettingSel = 6;

  MemoryRegistry hive;
  EXPECT_FALSE(ReloadSettings(hive, *image));  // no key: nothing changes, nothing is created
  EXPECT_FALSE(hive.HasKey(kPath));
  EXPECT_EQ(image->rateSetting, 1u);

  hive.PutValue(kPath, "KeySetting", kRegBinary, Pattern(2000, 1));  // too large: left alone
  hive.PutValue(kPath, "MacroSetting", kRegSz, {9, 9});              // any type is taken
  hive.PutValue(kPath, "RateSetting", kRegDword, Word(2));
  // CombSetting and ProSettingSel absent: left alone
  ASSERT_TRUE(ReloadSettings(hive, *image));
  EXPECT_EQ(Vec(image->keySetting), std::vector<uint8_t>(1104, 0x11));
  EXPECT_EQ(image->macroSetting[0], 9);
  EXPECT_EQ(image->macroSetting[1], 9);
  EXPECT_EQ(image->macroSetting[2], 0x22);
  EXPECT_EQ(Vec(image->combSetting), std::vector<uint8_t>(52404, 0x33));
  EXPECT_EQ(image->rateSetting, 2u);
  EXPECT_EQ(image->proSettingSel, 6u);
  EXPECT_EQ(hive.WriteCount(), 0);
}

TEST(SaveSettings, WritesFullValuesAndOnlyWhatEachSaveCovers) {
  MemoryRegistry hive;
  auto image = std::make_unique<SettingsImage>();
  image->keySetting = DefaultKeySetting();
  image->macroSetting[130400] = 3;
  image->combSetting[0] = 0x41;
  image->rateSetting = 1;
  image->proSettingSel = 4;

  EXPECT_FALSE(SaveRateSetting(hive, 2));  // the rate alone never creates the key
  EXPECT_FALSE(hive.HasKey(kPath));

  ASSERT_TRUE(SaveAllSettings(hive, *image));
  EXPECT_EQ(hive.WriteCount(), 1);
  ExpectValue(hive, "KeySetting", Vec(image->keySetting));
  ExpectValue(hive, "MacroSetting", Vec(image->macroSetting));
  ExpectValue(hive, "CombSetting", Vec(image->combSetting));
  ExpectValue(hive, "RateSetting", Word(1));
  ExpectValue(hive, "ProSettingSel", Word(4));

  ASSERT_TRUE(SaveProfileSelection(hive, 6));
  ASSERT_TRUE(SaveRateSetting(hive, 2));
  ExpectValue(hive, "ProSettingSel", Word(6));
  ExpectValue(hive, "RateSetting", Word(2));
  ExpectValue(hive, "MacroSetting", Vec(image->macroSetting));

  MemoryRegistry fresh;
  ASSERT_TRUE(SaveProfileSelection(fresh, 3));  // the selection creates the key when needed
  ExpectValue(fresh, "ProSettingSel", Word(3));
}

TEST(SaveSettings, AFailedStoreLeavesThePreviousKeySettingForTheNextSave) {
  // Two layout keys share a code: the default table is written at first start, every later store of the
  // key table fails with "error!", and saving goes on with the table as it was.
  auto codes = ShuffledCodes();
  codes[30] = codes[3];
  const KeyLayout layout = LayoutOf(codes);
  MemoryRegistry hive;
  auto image = std::make_unique<SettingsImage>();
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  ASSERT_TRUE(LoadSettingsWithDefaults(hive, layout, *image, &table));
  EXPECT_EQ(table.Count(), 91u);
  KeySettingBytes defaults;
  BuildDefaultKeySetting(layout, defaults);

  for (int save = 0; save < 2; ++save) {
    table.Lookup(codes[0]) = {codes[0], TypeMouse, 1};
    EXPECT_FALSE(table.Store(CKeyAssignTable::StoreForm::kRegistry, image->keySetting));
    ASSERT_TRUE(SaveAllSettings(hive, *image));
    ExpectValue(hive, "KeySetting", Vec(defaults));
  }
  EXPECT_EQ(box.shown.size(), 2u);
}

}  // namespace
}  // namespace j6
