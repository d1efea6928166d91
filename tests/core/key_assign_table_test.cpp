#include "core/key_assign_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/settings_store.h"
#include "settings_test_support.h"
#include "tests/support/doubles/recording_message_box.h"

namespace j6 {
namespace {

using testing::EntriesOf;
using testing::LayoutOf;
using testing::ShuffledCodes;
using Form = CKeyAssignTable::StoreForm;

std::vector<uint8_t> CodesOf(const CKeyAssignTable& table) {
  std::vector<uint8_t> codes;
  for (const auto& [code, entry] : table.Entries()) codes.push_back(code);
  return codes;
}

uint8_t CodeOutsideLayout() {
  const auto codes = ShuffledCodes();
  uint8_t code = 1;
  while (std::count(codes.begin(), codes.end(), code) > 0) ++code;
  return code;
}

KeySettingBytes Filled(uint8_t byte) {
  KeySettingBytes bytes;
  bytes.fill(byte);
  return bytes;
}

TEST(KeyAssignTable, DefaultsAreInLayoutOrderAndAStoreSortsThemAscending) {
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  const auto codes = ShuffledCodes();
  KeySettingBytes defaults = Filled(0xEE);
  table.BuildDefaults(LayoutOf(codes), defaults);

  for (int i = 0; i < kKeyCount; ++i) {
    EXPECT_EQ(ReadKeyAssignment(defaults, i), (KeyAssignment{codes[i], TypeDefault, 0})) << i;
  }
  ASSERT_EQ(table.Count(), 92u);

  table.Lookup(codes[5]) = {codes[5], TypeMacro, 3};
  KeySettingBytes stored{};
  ASSERT_TRUE(table.Store(Form::kRegistry, stored));
  auto sorted = codes;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment entry = ReadKeyAssignment(stored, i);
    EXPECT_EQ(entry.keyCode, sorted[i]) << i;
    EXPECT_EQ(entry.type, sorted[i] == codes[5] ? TypeMacro : TypeDefault) << i;
  }
  EXPECT_TRUE(box.shown.empty());

  // Loading the layout-order table and the sorted one gives the same key table.
  CKeyAssignTable fromDefaults(box), fromStored(box);
  table.Lookup(codes[5]) = {codes[5], TypeDefault, 0};
  ASSERT_TRUE(table.Store(Form::kRegistry, stored));
  fromDefaults.LoadFromTable(defaults);
  fromStored.LoadFromTable(stored);
  EXPECT_EQ(fromDefaults.Entries(), fromStored.Entries());
  EXPECT_EQ(fromDefaults.Entries(), table.Entries());
}

TEST(KeyAssignTable, LoadingKeepsOnlyTheMeaningfulPartOfTheValue) {
  struct Case {
    uint32_t type;
    uint32_t value;
    uint32_t loaded;
  };
  const Case cases[] = {
      {TypeSingleKey, 300, 44},  // 0x12C: only the low byte is a key code
      {TypeSingleKey, 0x41, 0x41},
      {TypeDefault, 77, 0},
      {0, 77, 0},
      {10, 77, 0},
      {TypeBase, 0x12345, 0x12345},
      {TypeMacro, 7, 7},
      {TypeCombination, 99, 99},
  };
  for (const Case& c : cases) {
    KeySettingBytes bytes{};
    BuildDefaultKeySetting(LayoutOf(ShuffledCodes()), bytes);
    WriteKeyAssignment(bytes, 3, {0x0141, c.type, c.value});  // upper bytes of the code are ignored too
    RecordingMessageBox box;
    CKeyAssignTable table(box);
    table.LoadFromTable(bytes);
    ASSERT_TRUE(table.Entries().contains(0x41));
    EXPECT_EQ(table.Entries().at(0x41), (KeyAssignment{0x41, c.type, c.loaded}))
        << "type " << c.type << " value " << c.value;
  }
}

// What each store form shows when the table does not hold 92 codes.
struct MismatchCase {
  const char* what;
  std::vector<uint8_t> layoutCodes;
};

TEST(KeyAssignTable, ACountMismatchShowsItsMessageOnEveryStoreAndLeavesTheTargetAlone) {
  auto duplicate = ShuffledCodes();
  duplicate[40] = duplicate[10];
  auto fewer = ShuffledCodes();
  fewer.resize(90);
  const MismatchCase cases[] = {{"duplicate vkcode", duplicate}, {"90 keys", fewer}};

  for (const MismatchCase& c : cases) {
    RecordingMessageBox box;
    CKeyAssignTable table(box);
    KeySettingBytes defaults{};
    table.BuildDefaults(LayoutOf(c.layoutCodes), defaults);
    // The default table always has 92 elements, in layout order, trailing ones with code 0.
    EXPECT_EQ(ReadKeyAssignment(defaults, 40).keyCode, c.layoutCodes.size() > 40 ? c.layoutCodes[40] : 0)
        << c.what;
    EXPECT_EQ(ReadKeyAssignment(defaults, 91),
              (KeyAssignment{c.layoutCodes.size() > 91 ? c.layoutCodes[91] : 0u, TypeDefault, 0}))
        << c.what;

    struct Store {
      Form form;
      const char16_t* message;
    };
    for (int round = 0; round < 2; ++round) {
      for (const Store& store : {Store{Form::kRegistry, u"error!"}, Store{Form::kProfileFile, u"error"},
                                 Store{Form::kDefault, u"error!"}}) {
        KeySettingBytes target = defaults;
        box.shown.clear();
        EXPECT_FALSE(table.Store(store.form, target)) << c.what;
        EXPECT_EQ(target, defaults) << c.what;
        ASSERT_EQ(box.shown.size(), 1u) << c.what;
        EXPECT_EQ(box.shown[0].text, store.message) << c.what;
        EXPECT_EQ(box.shown[0].type, kMbOk) << c.what;
      }
    }
    EXPECT_EQ(table.Count(), 91u - (c.layoutCodes.size() < 92 ? 1 : 0)) << c.what;
  }
}

TEST(KeyAssignTable, ARepeatedCodeInTheTableKeepsItsFirstElement) {
  KeySettingBytes bytes{};
  const auto codes = ShuffledCodes();
  BuildDefaultKeySetting(LayoutOf(codes), bytes);
  WriteKeyAssignment(bytes, 20, {codes[20], TypeMedia, 5});
  WriteKeyAssignment(bytes, 60, {codes[20], TypeMouse, 2});  // the repetition replaces key 60

  RecordingMessageBox box;
  CKeyAssignTable table(box);
  table.LoadFromTable(bytes);
  EXPECT_EQ(table.Count(), 91u);
  EXPECT_EQ(table.Entries().at(codes[20]), (KeyAssignment{codes[20], TypeMedia, 5}));
  EXPECT_FALSE(table.Entries().contains(codes[60]));

  KeySettingBytes target = bytes;
  EXPECT_FALSE(table.Store(Form::kRegistry, target));
  EXPECT_EQ(target, bytes);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text, u"error!");
}

TEST(KeyAssignTable, TheDefaultFormWritesType1AndKeepsTheTargetsValues) {
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  KeySettingBytes bytes{};
  table.BuildDefaults(LayoutOf(ShuffledCodes()), bytes);
  for (const auto& [code, entry] : table.Entries()) table.Lookup(code) = {code, TypeMouse, 4};

  KeySettingBytes target{};
  for (int i = 0; i < kKeyCount; ++i) WriteKeyAssignment(target, i, {0xFF, 9, static_cast<uint32_t>(i)});
  ASSERT_TRUE(table.Store(Form::kDefault, target));
  const auto codes = CodesOf(table);
  for (int i = 0; i < kKeyCount; ++i) {
    EXPECT_EQ(ReadKeyAssignment(target, i), (KeyAssignment{codes[i], TypeDefault, static_cast<uint32_t>(i)}));
  }

  ASSERT_TRUE(table.Store(Form::kProfileFile, target));
  EXPECT_EQ(ReadKeyAssignment(target, 0), (KeyAssignment{codes[0], TypeMouse, 4}));
}

TEST(KeyAssignTable, LookupInsertsZeroEntriesAndAStoreDropsCodeZero) {
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  KeySettingBytes bytes{};
  const auto codes = ShuffledCodes();
  table.BuildDefaults(LayoutOf(codes), bytes);

  // A code-0 entry (from a table element with code 0) is dropped by the store, which then succeeds.
  EXPECT_EQ(table.Lookup(0), (KeyAssignment{0, 0, 0}));
  EXPECT_EQ(table.Count(), 93u);
  EXPECT_TRUE(table.Store(Form::kRegistry, bytes));
  EXPECT_EQ(table.Count(), 92u);
  EXPECT_TRUE(box.shown.empty());

  // A code outside the layout is inserted with zero fields, and the count no longer fits.
  const uint8_t stranger = CodeOutsideLayout();
  EXPECT_EQ(table.Lookup(stranger), (KeyAssignment{0, 0, 0}));
  EXPECT_FALSE(table.Store(Form::kRegistry, bytes));
  EXPECT_EQ(box.shown.size(), 1u);
}

TEST(KeyAssignTable, ResetKeyMakesAPresentKeyUnassignedOnly) {
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  KeySettingBytes bytes{};
  const auto codes = ShuffledCodes();
  table.BuildDefaults(LayoutOf(codes), bytes);
  table.Lookup(codes[7]) = {codes[7], TypeCombination, 12};
  table.ResetKey(codes[7]);
  EXPECT_EQ(table.Entries().at(codes[7]), (KeyAssignment{codes[7], TypeDefault, 0}));

  table.ResetKey(CodeOutsideLayout());  // not a key of the layout: nothing is added
  EXPECT_EQ(table.Count(), 92u);
}

TEST(KeyAssignTable, AnEntryInsertedByLookupIsStoredUnderItsCode) {
  // With 91 layout keys, the 92nd key comes from a lookup; what it is assigned must survive the store.
  auto codes = ShuffledCodes();
  const uint8_t added = codes.back();
  codes.pop_back();
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  KeySettingBytes bytes{};
  table.BuildDefaults(LayoutOf(codes), bytes);
  KeyAssignment& entry = table.Lookup(added);
  entry.type = TypeSingleKey;
  entry.value = 0x41;
  ASSERT_TRUE(table.Store(Form::kRegistry, bytes));
  CKeyAssignTable reloaded(box);
  reloaded.LoadFromTable(bytes);
  EXPECT_EQ(reloaded.Entries().at(added), (KeyAssignment{added, TypeSingleKey, 0x41}));
}

}  // namespace
}  // namespace j6
