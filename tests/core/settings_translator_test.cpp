#include "core/settings_translator.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/device_encoding.h"
#include "tests/support/doubles/recording_keyboard_writer.h"

namespace j6 {
namespace {

using Request = RecordingKeyboardWriter::Request;
using Kind = RecordingKeyboardWriter::Kind;

class RecordingHost final : public ITranslationHost {
 public:
  struct Event {
    enum { Warning, Reset } kind;
    uint32_t arg;  // the warning's owner, the reset key's code
    bool operator==(const Event&) const = default;
  };
  static Event Warned(WarningOwner owner) { return {Event::Warning, static_cast<uint32_t>(owner)}; }
  static Event ResetKey(uint32_t keyCode) { return {Event::Reset, keyCode}; }

  void ShowCombinationWarning(WarningOwner owner) override { events.push_back(Warned(owner)); }
  void PostAssignmentReset(uint32_t keyCode) override { events.push_back(ResetKey(keyCode)); }

  std::vector<Event> events;
};

Request CombWrite(int number, const CombinationBlock& block = {}) {
  return {Kind::WriteCombination, number, {block.begin(), block.end()}};
}

Request MacroWrite(int number, std::vector<uint8_t> start = {}) {
  start.resize(kMacroBlockSize, 0);
  return {Kind::WriteMacro, number, start};
}

void AppendZeroCombs(std::vector<Request>& requests, int first, int last) {
  for (int n = first; n <= last; ++n) requests.push_back(CombWrite(n));
}

// One service's worth of state: settings, keyboard tables (the keyboard holds its factory table), and
// recorders for the keyboard and the service. Entries that are not assigned keep key code 0 and type 0.
struct Rig {
  std::unique_ptr<SettingsImage> settings = std::make_unique<SettingsImage>();
  KeyboardTables tables;
  RecordingKeyboardWriter writer;
  RecordingHost host;
  int assigned = 0;

  Rig() { tables.keyTable = FactoryKeyTable(); }

  void Assign(uint32_t keyCode, uint32_t type, uint32_t value) {
    WriteKeyAssignment(settings->keySetting, assigned++, {keyCode, type, value});
  }
  void SetCombination(int record, std::array<uint8_t, 4> keys) {
    tagCombKey comb;
    comb.keys = keys;
    WriteCombKey(settings->combSetting, record, comb);
  }
  void SetMacro(int record, int32_t loopCount, std::initializer_list<MacroEvent> events) {
    tagMacroInfo info;
    info.loopCount = loopCount;
    for (const MacroEvent& e : events) info.events[info.eventCount++] = e;
    WriteMacroInfo(settings->macroSetting, record, info);
  }
  TranslationOutcome Translate() { return TranslateSettings(*settings, tables, writer, host); }
  KeyEntry At(int position) const { return ReadKeyEntry(tables.keyTable, position); }
  void Put(int position, KeyEntry entry) { WriteKeyEntry(tables.keyTable, position, entry); }
  KeyAssignment Key(int index) const { return ReadKeyAssignment(settings->keySetting, index); }
};

constexpr CombinationBlock kCtrlZBlock = {0, 0xE0, 0, 0x1D, 0, 0, 0, 0};

TEST(SettingsTranslator, KeysSharingACombinationShareOneBlockWrittenOnce) {
  Rig rig;
  rig.SetCombination(0, {0xA2, 0x5A, 0, 0});
  rig.Assign(0x42, TypeCombination, 0);
  rig.Assign(0x43, TypeCombination, 0);
  EXPECT_EQ(rig.Translate(), TranslationOutcome::AllKeysTranslated);

  std::vector<Request> expected;
  AppendZeroCombs(expected, 1, 8);
  expected.push_back(CombWrite(1, kCtrlZBlock));
  AppendZeroCombs(expected, 2, 8);
  EXPECT_EQ(rig.writer.requests, expected);
  EXPECT_EQ(rig.At(37), (KeyEntry{0x23, 0, 1, 8}));
  EXPECT_EQ(rig.At(28), (KeyEntry{0x23, 0, 1, 8}));
  EXPECT_TRUE(rig.host.events.empty());
}

// Eight combinations on the keyboard, one on each of F1..F8, as the slot table recovers them on connect.
void HoldEightCombinations(Rig& rig) {
  const int positions[] = {22, 30, 25, 27, 7, 51, 57, 62};  // F1..F8
  for (int n = 1; n <= 8; ++n) {
    rig.Put(positions[n - 1], {0x23, 0, static_cast<uint8_t>(n), 8});
    rig.writer.combinations[n] = {0, static_cast<uint8_t>(0x10 + n), 0, 0, 0, 0, 0, 0};
  }
  rig.tables.combinationSlots.RecoverCombinationSlots(rig.tables.keyTable, rig.writer);
  rig.writer.requests.clear();
}

TEST(SettingsTranslator, ReassigningTheOnlyKeyOfACombinationFreesItsSlotInTheSamePass) {
  for (bool referencedElsewhere : {false, true}) {
    SCOPED_TRACE(referencedElsewhere ? "number 3 also on another key" : "number 3 only on F3");
    Rig rig;
    HoldEightCombinations(rig);
    if (referencedElsewhere) rig.Put(100, {0x23, 0, 3, 8});
    rig.SetCombination(0, {0xA2, 0x5A, 0, 0});
    rig.Assign(0x72, TypeSingleKey, 0x41);  // F3 becomes 'a'
    rig.Assign(0x42, TypeCombination, 0);   // a ninth distinct combination

    if (!referencedElsewhere) {
      EXPECT_EQ(rig.Translate(), TranslationOutcome::AllKeysTranslated);
      EXPECT_EQ(rig.writer.requests, (std::vector<Request>{CombWrite(3), CombWrite(3, kCtrlZBlock)}));
      EXPECT_EQ(rig.At(37), (KeyEntry{0x23, 0, 3, 8}));
      EXPECT_EQ(rig.tables.combinationSlots.Slots()[2], (CombinationSlot{true, kCtrlZBlock, 3}));
      EXPECT_TRUE(rig.host.events.empty());
    } else {
      EXPECT_EQ(rig.Translate(), TranslationOutcome::EndedWithoutFreeCombination);
      EXPECT_TRUE(rig.writer.requests.empty());
      EXPECT_EQ(rig.At(37), (KeyEntry{0x00, 0x05, 0, 0}));
      EXPECT_EQ(rig.host.events,
                (std::vector{RecordingHost::Warned(WarningOwner::None), RecordingHost::ResetKey(0x42)}));
    }
    EXPECT_EQ(rig.At(25), (KeyEntry{0x00, 0x04, 0, 0}));
  }
}

TEST(SettingsTranslator, NinthCombinationWarnsResetsTheKeyAndEndsThePass) {
  struct Case {
    uint32_t type;
    uint32_t value;
    WarningOwner owner;
  };
  const Case cases[] = {
      {TypeBase, 9, WarningOwner::None},
      {TypeEdit, 0, WarningOwner::TaskWindow},
      {TypeCombination, 8, WarningOwner::None},
  };
  const int digitPositions[] = {71, 15, 23, 31, 39, 38, 46, 47};  // '0'..'7'
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Rig rig;
    for (int i = 0; i < 9; ++i) rig.SetCombination(i, {static_cast<uint8_t>(0x41 + i), 0, 0, 0});
    for (uint32_t i = 0; i < 8; ++i) rig.Assign(0x30 + i, TypeCombination, i);
    rig.Assign(0x42, c.type, c.value);
    rig.Assign(0x43, TypeSingleKey, 0x41);

    EXPECT_EQ(rig.Translate(), TranslationOutcome::EndedWithoutFreeCombination);
    EXPECT_EQ(rig.host.events, (std::vector{RecordingHost::Warned(c.owner), RecordingHost::ResetKey(0x42)}));
    EXPECT_EQ(rig.Key(8), (KeyAssignment{0x42, TypeDefault, 0}));
    EXPECT_EQ(rig.Key(9), (KeyAssignment{0x43, TypeSingleKey, 0x41}));  // never visited
    EXPECT_EQ(rig.At(37), (KeyEntry{0x00, 0x05, 0, 0}));
    EXPECT_EQ(rig.At(28), (KeyEntry{0x00, 0x06, 0, 0}));
    for (int n = 1; n <= 8; ++n) {
      EXPECT_EQ(rig.At(digitPositions[n - 1]), (KeyEntry{0x23, 0, static_cast<uint8_t>(n), 8})) << n;
    }
    const CombinationBlock eighth = {0, 0x0B, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(rig.writer.requests.back(), CombWrite(8, eighth));
  }
}

TEST(SettingsTranslator, MouseEntries) {
  const std::pair<uint32_t, KeyEntry> cases[] = {
      {10, {0x02, 0, 0x01, 0x01}},  // double click
      {4, {0x02, 0, 0x04, 0x00}},  {1, {0x02, 0, 0x01, 0x00}},  {16, {0x02, 0, 0x10, 0x00}},
      {0, {0x02, 0, 0xCC, 0xDD}},  {17, {0x02, 0, 0xCC, 0xDD}},  // bytes 2 and 3 keep what they held
  };
  for (const auto& [value, entry] : cases) {
    Rig rig;
    rig.Put(37, {0xAA, 0xBB, 0xCC, 0xDD});
    rig.Assign(0x42, TypeMouse, value);
    rig.Translate();
    EXPECT_EQ(rig.At(37), entry) << value;
  }
}

TEST(SettingsTranslator, MediaEntries) {
  struct Case {
    uint32_t type;
    uint32_t value;
    KeyEntry entry;
  };
  const Case cases[] = {
      {TypeMedia, 12, {0x04, 0, 0x02, 0x2A}}, {TypeMedia2, 12, {0x04, 0, 0x02, 0x2A}},
      {TypeMedia, 0, {0x04, 0, 0x01, 0x83}},  {TypeMedia2, 7, {0x04, 0, 0x00, 0xE2}},
      {TypeMedia, 18, {0x04, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Assign(0x46, c.type, c.value);
    rig.Translate();
    EXPECT_EQ(rig.At(34), c.entry) << c.type << "/" << c.value;
  }
}

TEST(SettingsTranslator, MacroRecordsZeroAndTenAreNumbersOneAndEleven) {
  Rig rig;
  rig.SetMacro(0, 1, {{0x41, 0, 0}});
  rig.SetMacro(10, 2, {{0x42, 1, 6349}});
  WriteMacroCount(rig.settings->macroSetting, 11);
  rig.Assign(0x41, TypeMacro, 0);
  rig.Assign(0x42, TypeMacro, 10);
  EXPECT_EQ(rig.Translate(), TranslationOutcome::AllKeysTranslated);

  EXPECT_EQ(rig.writer.requests,
            (std::vector{MacroWrite(1, {0x00, 0x01, 0x00, 0x04}), MacroWrite(11, {0x00, 0x02, 0xFE, 0x05})}));
  EXPECT_EQ(rig.At(10), (KeyEntry{0x53, 0, 1, 0xC0}));
  EXPECT_EQ(rig.At(37), (KeyEntry{0x53, 0, 11, 0xC0}));
}

TEST(SettingsTranslator, InvalidMacroIndexResetsTheKeyAndThePassGoesOn) {
  struct Case {
    uint32_t count;
    uint32_t index;
  };
  const Case cases[] = {{0, 0}, {2, 2}, {2, 7}, {200, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Rig rig;
    WriteMacroCount(rig.settings->macroSetting, c.count);
    rig.Put(10, {0x53, 0, 4, 0xC0});
    rig.Assign(0x41, TypeMacro, c.index);
    rig.Assign(0x42, TypeSingleKey, 0x41);
    EXPECT_EQ(rig.Translate(), TranslationOutcome::AllKeysTranslated);
    EXPECT_EQ(rig.host.events, std::vector{RecordingHost::ResetKey(0x41)});
    EXPECT_EQ(rig.Key(0), (KeyAssignment{0x41, TypeDefault, 0}));
    EXPECT_EQ(rig.At(10), (KeyEntry{0x00, 0x04, 0, 0}));
    EXPECT_EQ(rig.At(37), (KeyEntry{0x00, 0x04, 0, 0}));
    EXPECT_TRUE(rig.writer.requests.empty());
  }
}

TEST(SettingsTranslator, KeysLandOnTheirRulePositions) {
  Rig rig;
  rig.Put(147, {0, 0, 0, 0});
  rig.Assign(0x41, TypeSingleKey, 0x42);
  rig.Assign(0xC1, TypeDefault, 0);
  rig.Translate();
  EXPECT_EQ(rig.At(10), (KeyEntry{0x00, 0x05, 0, 0}));
  EXPECT_EQ(rig.At(5), (KeyEntry{0x07, 0x04, 0, 0}));
  EXPECT_EQ(rig.At(147), (KeyEntry{0x70, 0xFF, 0, 0}));  // the marker survives a mode key left at default
}

TEST(SettingsTranslator, FactoryOnlyEntriesComeOnlyFromTheFactoryTable) {
  Rig rig;
  rig.tables.keyTable.fill(0xEE);
  rig.Assign(0xC3, TypeDefault, 0);
  rig.Assign(0xC4, TypeDefault, 0);
  rig.Assign(0x41, TypeDefault, 0);
  for (uint32_t code = 1; rig.assigned < kKeyCount; ++code) {
    if (code != 0xC3 && code != 0xC4 && code != 0x41) rig.Assign(code, TypeDefault, 0);
  }
  rig.Translate();
  EXPECT_EQ(rig.At(148), (KeyEntry{0x0D, 0x02, 0, 0}));
  EXPECT_EQ(rig.At(150), (KeyEntry{0x0D, 0x00, 0, 0}));
  EXPECT_EQ(rig.At(10), (KeyEntry{0x00, 0x04, 0, 0}));
  for (int p : {1, 3, 5, 149, 151}) EXPECT_EQ(rig.At(p), (KeyEntry{0xEE, 0xEE, 0xEE, 0xEE})) << p;
}

TEST(SettingsTranslator, EntriesLeftAsTheyAre) {
  struct Case {
    const char* what;
    uint32_t type;
    uint32_t value;
  };
  const Case cases[] = {
      {"type 0", 0, 5},
      {"type 10", 10, 5},
      {"combination index past the records", TypeCombination, kCombRecordCount},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Put(37, {0x12, 0x34, 0x56, 0x78});
    rig.Assign(0x42, c.type, c.value);
    EXPECT_EQ(rig.Translate(), TranslationOutcome::AllKeysTranslated) << c.what;
    EXPECT_EQ(rig.At(37), (KeyEntry{0x12, 0x34, 0x56, 0x78})) << c.what;
    EXPECT_TRUE(rig.writer.requests.empty()) << c.what;
  }
}

TEST(SettingsTranslator, SingleKeyUsesTheLowByteAndUnknownCodesGiveNoFunction) {
  Rig rig;
  rig.Assign(0x42, TypeSingleKey, 0x141);
  rig.Assign(0x43, TypeSingleKey, 0xC2);
  rig.Translate();
  EXPECT_EQ(rig.At(37), (KeyEntry{0x00, 0x04, 0, 0}));
  EXPECT_EQ(rig.At(28), (KeyEntry{0, 0, 0, 0}));
}

TEST(SettingsTranslator, KeyWithoutPositionIsSkipped) {
  Rig rig;
  rig.tables.positionMap = CPositionMap();  // nothing is placed by the map
  const KeyTable before = rig.tables.keyTable;
  rig.Assign(0x42, TypeSingleKey, 0x41);
  rig.Assign(0x41, TypeSingleKey, 0x42);  // placed by rule
  rig.Translate();
  KeyTable expected = before;
  WriteKeyEntry(expected, 10, {0x00, 0x05, 0, 0});
  EXPECT_EQ(rig.tables.keyTable, expected);
}

// A whole apply as the service runs it (clear combinations, clear macros, translate) on a realistic set-up
// with keys of every type. Everything expected is written out by hand from the encoding rules.
TEST(SettingsTranslator, FullApplyOfARealisticSetUp) {
  Rig rig;
  // What the keyboard held from the last apply.
  rig.Put(17, {0x53, 0, 3, 0xC0});
  rig.Put(22, {0x23, 0, 5, 8});
  rig.Put(37, {0x53, 0, 7, 0xC0});
  rig.Put(147, {0, 0, 0, 0});

  rig.SetMacro(0, 3, {{0x41, 0, 0}, {0x41, 1, 120}});
  rig.SetMacro(1, 0, {{0xA0, 0, 6349}, {0x42, 0, 7000}, {0x42, 1, 0}, {0xA0, 1, 50}});
  WriteMacroCount(rig.settings->macroSetting, 2);
  rig.SetCombination(0, {0xA2, 0xA0, 0x1B, 0});
  WriteCombCount(rig.settings->combSetting, 1);

  rig.Assign(0x09, TypeDefault, 0);       // 0  Tab                 -> 9
  rig.Assign(0x14, TypeBase, 9);          // 1  Caps Lock: Alt+Tab  -> 17
  rig.Assign(0x41, TypeMacro, 1);         // 2  A                   -> 10
  rig.Assign(0x42, TypeMouse, 10);        // 3  B: double click     -> 37
  rig.Assign(0x43, TypeEdit, 1);          // 4  C: Ctrl+C           -> 28
  rig.Assign(0x44, TypeCombination, 0);   // 5  D                   -> 26
  rig.Assign(0x45, TypeCombination, 0);   // 6  E, same combination -> 24
  rig.Assign(0x46, TypeMedia, 1);         // 7  F: play/pause       -> 34
  rig.Assign(0x47, TypeMedia2, 16);       // 8  G: browser          -> 35
  rig.Assign(0x48, TypeSingleKey, 0x1B);  // 9  H: Escape           -> 43
  rig.Assign(0x49, TypeSingleKey, 0xC2);  // 10 I: no usage         -> 48
  rig.Assign(0x4A, TypeMacro, 5);         // 11 J: past the count   -> 42
  rig.Assign(0x4B, TypeMacro, 0);         // 12 K                   -> 50
  rig.Assign(0x4C, TypeMouse, 4);         // 13 L: middle           -> 58
  rig.Assign(0x70, TypeDefault, 0);       // 14 F1                  -> 22
  rig.Assign(0xAD, TypeMedia2, 13);       // 15 mute: search        -> 134
  rig.Assign(0xC1, TypeDefault, 0);       // 16 mode key            -> 147
  rig.Assign(0xC4, TypeDefault, 0);       // 17 Windows-key lock    -> 150
  rig.Assign(0xA2, TypeBase, 13);         // 18 left Ctrl: GUI+D    -> 6
  rig.Assign(0x5B, TypeMouse, 2);         // 19 left GUI: right     -> 129
  for (uint32_t digit = 0x30; digit <= 0x39; ++digit) rig.Assign(digit, TypeDefault, 0);  // 20..29
  rig.Assign(0xDA, TypeSingleKey, 0x0D);                           // 30 keypad Enter: Enter -> 114
  rig.Assign(0xB5, TypeEdit, 8);                                   // 31 media select: undo  -> 127
  while (rig.assigned < kKeyCount) rig.Assign(0, TypeDefault, 0);  // a layout of fewer keys

  rig.tables.combinationSlots.ReleaseAllCombinationSlots(rig.writer);
  ClearAllMacros(rig.writer);
  EXPECT_EQ(rig.Translate(), TranslationOutcome::AllKeysTranslated);

  const CombinationBlock altTab = {0, 0xE2, 0, 0x2B, 0, 0, 0, 0};
  const CombinationBlock ctrlC = {0, 0xE0, 0, 0x06, 0, 0, 0, 0};
  const CombinationBlock ctrlShiftEsc = {0, 0xE0, 0, 0xE1, 0, 0x29, 0, 0};
  const CombinationBlock guiD = {0, 0xE3, 0, 0x07, 0, 0, 0, 0};
  std::vector<Request> expected;
  AppendZeroCombs(expected, 1, 8);
  for (int n = 1; n <= 11; ++n) expected.push_back(MacroWrite(n));
  AppendZeroCombs(expected, 1, 8);  // Caps Lock
  expected.push_back(CombWrite(1, altTab));
  expected.push_back(MacroWrite(2, {0x00, 0x01, 0x7E, 0xE1, 0x7F, 0x05, 0x80, 0x05, 0x81, 0xE1}));  // A
  AppendZeroCombs(expected, 2, 8);                                                                  // C
  expected.push_back(CombWrite(2, ctrlC));
  AppendZeroCombs(expected, 3, 8);  // D
  expected.push_back(CombWrite(3, ctrlShiftEsc));
  AppendZeroCombs(expected, 4, 8);                                          // E finds D's block
  expected.push_back(MacroWrite(1, {0x00, 0x03, 0x00, 0x04, 0x82, 0x04}));  // K
  AppendZeroCombs(expected, 4, 8);                                          // left Ctrl
  expected.push_back(CombWrite(4, guiD));
  AppendZeroCombs(expected, 5, 8);  // media select
  expected.push_back(CombWrite(5, kCtrlZBlock));
  ASSERT_EQ(rig.writer.requests.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(rig.writer.requests[i], expected[i]) << "request " << i;

  KeyTable table = FactoryKeyTable();
  const std::pair<int, KeyEntry> changed[] = {
      {17, {0x23, 0, 1, 8}},        {10, {0x53, 0, 2, 0xC0}},    {37, {0x02, 0, 1, 1}},
      {28, {0x23, 0, 2, 8}},        {26, {0x23, 0, 3, 8}},       {24, {0x23, 0, 3, 8}},
      {34, {0x04, 0, 0x00, 0xCD}},  {35, {0x04, 0, 0x01, 0x94}}, {43, {0x00, 0x29, 0, 0}},
      {48, {0, 0, 0, 0}},           {50, {0x53, 0, 1, 0xC0}},    {58, {0x02, 0, 4, 0}},
      {134, {0x04, 0, 0x02, 0x21}}, {6, {0x23, 0, 4, 8}},        {129, {0x02, 0, 2, 0}},
      {114, {0x00, 0x28, 0, 0}},    {127, {0x23, 0, 5, 8}},
  };
  for (const auto& [position, entry] : changed) WriteKeyEntry(table, position, entry);
  for (int p = 0; p < kKeyTablePositions; ++p)
    EXPECT_EQ(rig.At(p), ReadKeyEntry(table, p)) << "position " << p;

  EXPECT_EQ(rig.host.events, std::vector{RecordingHost::ResetKey(0x4A)});
  EXPECT_EQ(rig.Key(11), (KeyAssignment{0x4A, TypeDefault, 0}));
  EXPECT_EQ(rig.Key(12), (KeyAssignment{0x4B, TypeMacro, 0}));
  const auto& slots = rig.tables.combinationSlots.Slots();
  EXPECT_EQ(slots[0], (CombinationSlot{true, altTab, 1}));
  EXPECT_EQ(slots[2], (CombinationSlot{true, ctrlShiftEsc, 3}));
  EXPECT_EQ(slots[4], (CombinationSlot{true, kCtrlZBlock, 5}));
  EXPECT_FALSE(slots[5].inUse);
}

}  // namespace
}  // namespace j6
