// The macro page inside the real key assignment dialog: key events posted to the page's window as the
// hook library posts them, a clock the test moves by hand, clicks and typing on the real widgets, then
// OK or Cancel, and the key table, the MacroSetting image and the hive read back.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/keys/key_names.h"
#include "config/setting/dlg_macro.h"
#include "config/setting/dlg_setting.h"
#include "core/settings_store.h"
#include "keycatch/key_catch_api.h"
#include "tests/support/doubles/manual_clock.h"
#include "tests/support/key_dialog_fixture.h"
#include "text/language_strings.h"

namespace j6 {
namespace {

using std::chrono::milliseconds;

constexpr uint8_t kEdited = 0x41;  // the key being assigned, A
constexpr uint8_t kKeyB = 0x42;
constexpr int64_t kUp = keycatch::kKeyReleased;

struct Line {
  ListItemKind kind;
  QString text;
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
  *out << static_cast<int>(line.kind) << ":" << line.text.toStdString();
}

tagMacroInfo MakeMacro(const std::u16string& name, std::vector<MacroEvent> events = {}) {
  tagMacroInfo info;
  info.loopCount = 1;
  SetNameText(info.name, name);
  for (const MacroEvent& event : events) info.events[info.eventCount++] = event;
  return info;
}

// The key dialog's surroundings (key_dialog_fixture.h), with more keys in the table, the settings key in
// the hive and the clock the test moves.
class MacroPageTest : public KeyDialogPagesTest {
 protected:
  void SetUp() override {
    KeyDialogPagesTest::SetUp();
    for (uint8_t code = 0x41; code <= 0x46; ++code) table.Lookup(code) = {code, TypeDefault, 0};
    std::unique_ptr<IRegistryKey> key;
    ASSERT_EQ(registry.CreateKey(kSettingsKeyPath, key), RegStatus::kSuccess);
  }

  void StoreMacros(const std::vector<tagMacroInfo>& macros) {
    settings.macroSetting.fill(0);
    for (size_t i = 0; i < macros.size(); ++i)
      WriteMacroInfo(settings.macroSetting, static_cast<int>(i), macros[i]);
    WriteMacroCount(settings.macroSetting, static_cast<uint32_t>(macros.size()));
  }
  void SetKey(uint8_t code, uint32_t type, uint32_t value) { table.Lookup(code) = {code, type, value}; }
  KeyAssignment KeyOf(uint8_t code) { return table.Lookup(code); }

  // The dialog for the edited key, on the macro page. (Open and Click here stand for the fixture's.)
  std::unique_ptr<CDlgSetting> Open() {
    auto dialog = std::make_unique<CDlgSetting>(services, kEdited, nullptr);
    dialog->show();
    PumpEvents();
    if (dialog->CurrentPage() != 2) Click(Child<CGDIBitmapBtn>(*dialog, TabName(2)));
    hook->Take();
    return dialog;
  }

  static void Click(QWidget& button) {
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    PumpEvents();
  }
  // A key event as the hook library posts it to the page.
  static void Key(CDlgMacro& page, uint8_t code, int64_t flags) {
    PostMessage(page.Handle(), keycatch::kKeyEventMessage, code, flags);
    PumpEvents();
  }
  static void Retype(QLineEdit& field, const QString& text) {
    field.selectAll();
    QTest::keyClicks(&field, text);
  }
  static std::vector<Line> Lines(const CListBoxEx& list) {
    std::vector<Line> lines;
    for (int i = 0; i < list.count(); ++i) lines.push_back({list.ItemKind(i), list.ItemText(i)});
    return lines;
  }
  static QString NewMacroName(int n) {
    return ToQString(LangText(LangKey::str_newmacro)) + QStringLiteral(" %1").arg(n);
  }

  std::optional<MacroSettingBytes> StoredInHive() {
    const auto value = registry.GetValue(kSettingsKeyPath, kMacroSettingName);
    if (!value || value->data.size() != kMacroSettingSize || value->type != kRegBinary) return std::nullopt;
    MacroSettingBytes bytes{};
    std::copy(value->data.begin(), value->data.end(), bytes.begin());
    return bytes;
  }

  ManualClock clock;
  ScopedClock clockInPlace{clock};
};

// ---- recording

TEST_F(MacroPageTest, RecordsAPressAndAReleaseWithOrWithoutTheirDelay) {
  for (const bool delays : {false, true}) {
    StoreMacros({});
    received.clear();
    auto dialog = Open();
    CDlgMacro& page = dialog->MacroPage();
    Click(Child<CGDIBitmapBtn>(page, "newMacroButton"));
    Click(Child<CGDIBitmapBtn>(page, "recordButton"));
    EXPECT_TRUE(page.IsRecording());
    EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "recordButton").IsChecked());
    EXPECT_EQ(Child<CGDIBitmapBtn>(page, "recordButton").Caption(),
              ToQString(LangText(LangKey::str_endrecord)));
    EXPECT_EQ(hook->Take(), "SetHookStatus(0) SetHookStatus(1) ");  // New stops, the button starts
    if (delays) Click(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
    EXPECT_EQ(Child<CGDIBitmapBtn>(page, "recordDelaysToggle").IsChecked(), delays);
    clock.Advance(milliseconds(700));  // before the first event: no delay for it
    Key(page, kKeyA, 0);
    clock.Advance(milliseconds(120));
    Key(page, kKeyA, kUp);

    const tagMacroInfo& macro = page.Macro(0);
    ASSERT_EQ(macro.eventCount, 2) << delays;
    EXPECT_EQ(macro.events[0], (MacroEvent{kKeyA, 0, delays ? 120 : 0}));
    EXPECT_EQ(macro.events[1], (MacroEvent{kKeyA, 1, 0}));
    EXPECT_EQ(macro.delaysRecorded, delays ? 1 : 0);
    std::vector<Line> expected{{ListItemKind::kKeyDown, "A"}};
    if (delays) expected.push_back({ListItemKind::kDelay, "120 ms"});
    expected.push_back({ListItemKind::kKeyUp, "A"});
    EXPECT_EQ(Lines(Child<CListBoxEx>(page, "macroEventList")), expected);
    EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").GetCurSel(),
              Child<CListBoxEx>(page, "macroEventList").count() - 1);

    // Stopping with the toggle on takes the flag back; the delays measured stay.
    Click(Child<CGDIBitmapBtn>(page, "recordButton"));
    EXPECT_FALSE(page.IsRecording());
    EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "recordDelaysToggle").IsChecked());
    EXPECT_EQ(Child<CGDIBitmapBtn>(page, "recordButton").Caption(),
              ToQString(LangText(LangKey::str_startrecord)));
    EXPECT_EQ(hook->Take(), "SetHookStatus(0) ");
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
    const tagMacroInfo stored = ReadMacroInfo(settings.macroSetting, 0);
    EXPECT_EQ(stored.delaysRecorded, 0);
    EXPECT_EQ(stored.events[0].delay, delays ? 120 : 0);
    EXPECT_EQ(stored.eventCount, 2);
    EXPECT_EQ(ReadMacroCount(settings.macroSetting), 1u);
    EXPECT_TRUE(StoredInHive() == settings.macroSetting);
    EXPECT_EQ(KeyOf(kEdited), (KeyAssignment{kEdited, TypeMacro, 0}));
    EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kKeyAssignedMessage, 0, kEdited}}));
  }
}

TEST_F(MacroPageTest, RepeatsOfAHeldKeyCountOnceAndTheNinetySixthEventIsRefused) {
  StoreMacros({MakeMacro(u"m")});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  Click(Child<CGDIBitmapBtn>(page, "recordButton"));
  for (int i = 0; i < 5; ++i) Key(page, kKeyB, 0);
  Key(page, kKeyB, kUp);
  EXPECT_EQ(page.Macro(0).eventCount, 2);

  // Presses and releases of changing keys up to the keyboard's limit, then one more.
  for (int i = 2; i < kMacroEventLimit; ++i)
    Key(page, static_cast<uint8_t>(0x41 + (i / 2) % 26), i % 2 ? kUp : 0);
  ASSERT_EQ(page.Macro(0).eventCount, kMacroEventLimit);
  Key(page, 0x5A, 0);
  EXPECT_EQ(page.Macro(0).eventCount, kMacroEventLimit);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").count(), kMacroEventLimit);
  EXPECT_EQ(page.Macro(0).events[kMacroEventLimit].keyCode, 0);
}

TEST_F(MacroPageTest, KeyEventsCountOnlyWhileRecordingAMacro) {
  StoreMacros({MakeMacro(u"m", {{kKeyB, 0, 0}})});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  Click(Child<CGDIBitmapBtn>(page, "recordButton"));  // nothing chosen: nothing starts
  EXPECT_FALSE(page.IsRecording());
  Key(page, kKeyA, 0);
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  Key(page, kKeyA, kUp);
  EXPECT_EQ(page.Macro(0).eventCount, 1);
  EXPECT_EQ(page.Macro(0).events[0].keyCode, kKeyB);
  // The delay toggle does nothing outside a recording.
  Click(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "recordDelaysToggle").IsChecked());
  EXPECT_EQ(page.Macro(0).delaysRecorded, 0);
}

TEST_F(MacroPageTest, DelaysComeFromTheMonotonicClockAndAreNeverNegative) {
  StoreMacros({MakeMacro(u"m")});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  Click(Child<CGDIBitmapBtn>(page, "recordButton"));
  Click(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
  Key(page, kKeyA, 0);
  clock.Advance(milliseconds(-30));  // a clock that went back gives no delay
  Key(page, kKeyA, kUp);
  clock.Advance(std::chrono::hours(24 * 30));  // longer than a delay holds
  Key(page, kKeyB, 0);
  EXPECT_EQ(page.Macro(0).events[0].delay, 0);
  EXPECT_EQ(page.Macro(0).events[1].delay, std::numeric_limits<int32_t>::max());
  // Switching the toggle starts the measuring afresh.
  Click(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
  Click(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
  clock.Advance(milliseconds(40));
  Key(page, kKeyB, kUp);
  EXPECT_EQ(page.Macro(0).events[2].delay, 0);
  clock.Advance(milliseconds(40));
  Key(page, kKeyA, 0);
  EXPECT_EQ(page.Macro(0).events[3].delay, 40);
}

TEST_F(MacroPageTest, ChoosingAnotherMacroEndsTheRecording) {
  StoreMacros({MakeMacro(u"one"), MakeMacro(u"two", {{kKeyB, 0, 30}})});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  Click(Child<CGDIBitmapBtn>(page, "recordButton"));
  Click(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
  hook->Take();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 1);
  EXPECT_FALSE(page.IsRecording());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "recordButton").IsChecked());
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) ");
  EXPECT_EQ(page.Macro(0).delaysRecorded, 1);  // the flag stays as it was
  EXPECT_EQ(Lines(Child<CListBoxEx>(page, "macroEventList")),
            (std::vector<Line>{{ListItemKind::kKeyDown, "B"}, {ListItemKind::kDelay, "30 ms"}}));
  Key(page, kKeyA, 0);
  EXPECT_EQ(page.Macro(1).eventCount, 1);
}

TEST_F(MacroPageTest, MovingTheDialogEndsTheRecording) {
  StoreMacros({MakeMacro(u"m")});
  auto dialog = Open();
  ASSERT_TRUE(testing::ShowActive(*dialog));
  CDlgMacro& page = dialog->MacroPage();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  Click(Child<CGDIBitmapBtn>(page, "recordButton"));
  Click(Child<CGDIBitmapBtn>(page, "recordDelaysToggle"));
  Key(page, kKeyA, 0);
  hook->Take();
  const QPoint start = dialog->pos();
  const QPoint surface(250, 12);  // the dialog's own surface, by its title
  QTest::mousePress(dialog.get(), Qt::LeftButton, {}, surface);
  QTest::mouseMove(dialog.get(), surface + QPoint(30, 20));
  ASSERT_TRUE(testing::PumpUntil([&] { return dialog->pos() != start; }));
  QTest::mouseRelease(dialog.get(), Qt::LeftButton, {}, surface);
  EXPECT_FALSE(page.IsRecording());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "recordButton").IsChecked());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "recordDelaysToggle").IsChecked());
  // The combination page stops both its captures first, each turning reporting off, then the recording ends.
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) SetHookStatus(0) SetHookStatus(0) ");
  EXPECT_EQ(page.Macro(0).eventCount, 1);  // what was recorded stays
}

TEST_F(MacroPageTest, TheHookIsOffWhileAFieldHasTheFocusDuringARecording) {
  StoreMacros({MakeMacro(u"m")});
  auto dialog = Open();
  ASSERT_TRUE(testing::ShowActive(*dialog));
  CDlgMacro& page = dialog->MacroPage();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  hook->Take();
  // Not recording: the focus moves without touching the hook.
  Child<QLineEdit>(page, "delayField").setFocus();
  ASSERT_TRUE(testing::PumpUntil([&] { return Child<QLineEdit>(page, "delayField").hasFocus(); }));
  Child<CListBoxEx>(page, "macroNameList").setFocus();
  PumpEvents();
  EXPECT_EQ(hook->Take(), "");

  Click(Child<CGDIBitmapBtn>(page, "recordButton"));
  EXPECT_EQ(hook->Take(), "SetHookStatus(1) ");
  Child<QLineEdit>(page, "delayField").setFocus();
  ASSERT_TRUE(testing::PumpUntil([&] { return Child<QLineEdit>(page, "delayField").hasFocus(); }));
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) ");
  Child<CListBoxEx>(page, "macroNameList").setFocus();
  ASSERT_TRUE(testing::PumpUntil([&] { return !Child<QLineEdit>(page, "delayField").hasFocus(); }));
  EXPECT_EQ(hook->Take(), "SetHookStatus(1) ");
  EXPECT_TRUE(page.IsRecording());
}

// ---- delays and loops set by hand

TEST_F(MacroPageTest, TheSetDelayButtonStoresTheTypedDelayWithinItsRange) {
  struct Case {
    const char* typed;  // nullptr: nothing typed
    const char* shown;
    int32_t stored;
  };
  for (const Case c : {Case{nullptr, "50", 50}, Case{"20", "20", 50}, Case{"9999", "6349", 6349},
                       Case{"120", "120", 120}, Case{"x", "x", 50}}) {
    StoreMacros({MakeMacro(u"m", {{kKeyA, 0, 300}, {kKeyA, 1, 0}})});
    auto dialog = Open();
    CDlgMacro& page = dialog->MacroPage();
    ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
    if (c.typed != nullptr) Retype(Child<QLineEdit>(page, "delayField"), c.typed);
    EXPECT_EQ(Child<QLineEdit>(page, "delayField").text(), c.shown);
    // Only a delay line takes it.
    ClickLine(Child<CListBoxEx>(page, "macroEventList"), 2);
    Click(Child<CGDIBitmapBtn>(page, "setDelayButton"));
    EXPECT_EQ(page.Macro(0).events[0].delay, 300);
    ClickLine(Child<CListBoxEx>(page, "macroEventList"), 1);
    Click(Child<CGDIBitmapBtn>(page, "setDelayButton"));
    EXPECT_EQ(page.Macro(0).events[0].delay, c.stored) << (c.typed ? c.typed : "nothing typed");
    EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").ItemText(1), QStringLiteral("%1 ms").arg(c.stored));
    EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").GetCurSel(), 1);
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
    EXPECT_EQ(ReadMacroInfo(settings.macroSetting, 0).events[0].delay, c.stored);
  }
  EXPECT_EQ(Child<QLineEdit>(Open()->MacroPage(), "delayField").maxLength(), 4);
}

TEST_F(MacroPageTest, TheLoopCountIsEditedOnlyOnceTheLoopToggleIsOn) {
  StoreMacros({MakeMacro(u"m"), MakeMacro(u"n")});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  QLineEdit& field = Child<QLineEdit>(page, "loopCountField");
  EXPECT_EQ(field.maxLength(), 3);
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  EXPECT_FALSE(field.isEnabled());
  Retype(field, "300");  // refused by the disabled field
  EXPECT_EQ(field.text(), "1");
  EXPECT_EQ(page.Macro(0).loopCount, 1);

  Click(Child<CGDIBitmapBtn>(page, "loopToggle"));
  EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "loopToggle").IsChecked());
  EXPECT_TRUE(field.isEnabled());
  EXPECT_EQ(page.Macro(0).loopEnabled, 1);
  struct Case {
    const char* typed;
    const char* shown;
    int32_t count;
  };
  for (const Case c : {Case{"0", "1", 1}, Case{"300", "200", 200}, Case{"7", "7", 7},
                       Case{"1234", "123", 123}, Case{"42", "42", 42}}) {
    Retype(field, c.typed);
    EXPECT_EQ(field.text(), c.shown) << c.typed;
    EXPECT_EQ(page.Macro(0).loopCount, c.count) << c.typed;
  }
  // Off again: the field is disabled, the flag stays.
  Click(Child<CGDIBitmapBtn>(page, "loopToggle"));
  EXPECT_FALSE(field.isEnabled());
  EXPECT_EQ(page.Macro(0).loopEnabled, 1);
  // Another macro shows its own count.
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 1);
  EXPECT_EQ(field.text(), "1");
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  EXPECT_EQ(field.text(), "42");
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  const tagMacroInfo stored = ReadMacroInfo(settings.macroSetting, 0);
  EXPECT_EQ(stored.loopEnabled, 1);
  EXPECT_EQ(stored.loopCount, 42);
}

// ---- the macro list

TEST_F(MacroPageTest, NewTakesTheFirstFreeNumber) {
  const std::u16string base = LangText(LangKey::str_newmacro);
  const auto named = [&](std::vector<std::u16string> names) {
    std::vector<tagMacroInfo> macros;
    for (const auto& name : names) macros.push_back(MakeMacro(name));
    return macros;
  };
  struct Case {
    std::vector<std::u16string> names;
    int number;
  };
  for (const Case& c : {Case{{}, 1}, Case{{base + u" 1", base + u" 3"}, 2},
                        Case{{base + u" 2", base + u" 1"}, 3}, Case{{base + u" 1"}, 2}}) {
    StoreMacros(named(c.names));
    auto dialog = Open();
    CDlgMacro& page = dialog->MacroPage();
    Click(Child<CGDIBitmapBtn>(page, "newMacroButton"));
    const int last = static_cast<int>(c.names.size());
    ASSERT_EQ(page.MacroCount(), last + 1);
    EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").ItemText(last), NewMacroName(c.number));
    EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), last);
    EXPECT_EQ(Child<QLineEdit>(page, "loopCountField").text(), "1");
    EXPECT_EQ(page.Macro(last).loopCount, 1);
    EXPECT_EQ(page.Macro(last).eventCount, 0);
    EXPECT_EQ(ToQString(NameText(page.Macro(last).name)), NewMacroName(c.number));
  }
  // Letter case counts.
  std::u16string lower = base + u" 1";
  for (char16_t& c : lower) c = static_cast<char16_t>(QChar(c).toLower().unicode());
  if (lower != base + u" 1") {
    StoreMacros(named({lower}));
    auto dialog = Open();
    Click(Child<CGDIBitmapBtn>(dialog->MacroPage(), "newMacroButton"));
    EXPECT_EQ(Child<CListBoxEx>(dialog->MacroPage(), "macroNameList").ItemText(1), NewMacroName(1));
  }
}

TEST_F(MacroPageTest, NoTwelfthMacroIsMadeHere) {
  for (const int count : {11, 150}) {  // 150: more than the value holds, read as 100
    std::vector<tagMacroInfo> macros(static_cast<size_t>(std::min(count, 100)), MakeMacro(u"x"));
    StoreMacros(macros);
    WriteMacroCount(settings.macroSetting, static_cast<uint32_t>(count));
    auto dialog = Open();
    CDlgMacro& page = dialog->MacroPage();
    const int shown = std::min(count, 100);
    ASSERT_EQ(Child<CListBoxEx>(page, "macroNameList").count(), shown);
    Click(Child<CGDIBitmapBtn>(page, "newMacroButton"));
    EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").count(), shown);
    EXPECT_EQ(page.MacroCount(), shown);
  }
}

TEST_F(MacroPageTest, ForeignDataIsReadWithinItsBounds) {
  // More macros than the value holds, and a macro claiming more events than its record.
  tagMacroInfo crowded = MakeMacro(u"crowded");
  for (int i = 0; i < kMacroEventCapacity; ++i)
    crowded.events[static_cast<size_t>(i)] = {static_cast<uint8_t>(0x41 + i % 26),
                                              static_cast<uint8_t>(i % 2), 0};
  crowded.eventCount = 500;
  std::vector<tagMacroInfo> macros(100, MakeMacro(u"x"));
  macros[0] = crowded;
  StoreMacros(macros);
  WriteMacroCount(settings.macroSetting, 150);
  SetKey(kEdited, TypeMacro, 0);
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  EXPECT_EQ(page.MacroCount(), 100);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), 0);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").count(), kMacroEventCapacity);
  // Recording into it starts afresh and stops at the keyboard's limit.
  Click(Child<CGDIBitmapBtn>(page, "recordButton"));
  for (int i = 0; i < 100; ++i) Key(page, static_cast<uint8_t>(0x41 + (i / 2) % 26), i % 2 ? kUp : 0);
  EXPECT_EQ(page.Macro(0).eventCount, kMacroEventLimit);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(ReadMacroCount(settings.macroSetting), 100u);
  // A macro index past the list names none.
  SetKey(kEdited, TypeMacro, 100);
  auto again = Open();
  EXPECT_EQ(Child<CListBoxEx>(again->MacroPage(), "macroNameList").GetCurSel(), -1);
}

TEST_F(MacroPageTest, ShowsTheKeysMacroOnlyForAValidIndex) {
  struct Case {
    uint32_t type;
    uint32_t value;
    int selected;
  };
  for (const Case c : {Case{TypeMacro, 0, 0}, Case{TypeMacro, 1, 1}, Case{TypeMacro, 2, -1},
                       Case{TypeMacro, 0xFFFFFFFF, -1}, Case{TypeDefault, 1, -1}, Case{TypeMouse, 0, -1}}) {
    StoreMacros({MakeMacro(u"one", {{kKeyA, 0, 0}}), MakeMacro(u"two", {{kKeyB, 1, 0}})});
    SetKey(kEdited, c.type, c.value);
    auto dialog = Open();
    CDlgMacro& page = dialog->MacroPage();
    EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), c.selected) << c.type << "/" << c.value;
    EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").count(), c.selected < 0 ? 0 : 1);
    EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").ItemText(1), "two");
    // OK writes what is shown: the macro, or nothing assigned, whatever the key had.
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
    const KeyAssignment expected = c.selected < 0
                                       ? KeyAssignment{kEdited, TypeDefault, 0}
                                       : KeyAssignment{kEdited, TypeMacro, static_cast<uint32_t>(c.selected)};
    EXPECT_EQ(KeyOf(kEdited), expected);
  }
}

TEST_F(MacroPageTest, RestoreUnassignsAtOnceAndChoosesNothing) {
  StoreMacros({MakeMacro(u"one", {{kKeyA, 0, 0}})});
  SetKey(kEdited, TypeMacro, 0);
  received.clear();
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  Click(Child<CGDIBitmapBtn>(page, "recordButton"));
  Click(Child<CGDIBitmapBtn>(*dialog, "restoreButton"));
  EXPECT_FALSE(page.IsRecording());
  EXPECT_EQ(KeyOf(kEdited), (KeyAssignment{kEdited, TypeDefault, 0}));
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), -1);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").count(), 0);
  Click(Child<CGDIBitmapBtn>(*dialog, "cancelButton"));
  EXPECT_EQ(KeyOf(kEdited).type, TypeDefault);
  EXPECT_TRUE(MainMessages().empty());
}

TEST_F(MacroPageTest, RenamingInPlaceWithEnterEscapeOrAnEmptyName) {
  StoreMacros({MakeMacro(u"one"), MakeMacro(u"two")});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  CListBoxEx& names = Child<CListBoxEx>(page, "macroNameList");
  const auto editLine = [&](int line) -> QLineEdit* {
    QTest::mouseDClick(names.viewport(), Qt::LeftButton, {}, names.visualItemRect(names.item(line)).center());
    PumpEvents();
    return names.InPlaceEditor();
  };
  struct Case {
    const char* typed;
    Qt::Key ending;
    QString name;
  };
  for (const Case& c :
       {Case{"fast typing", Qt::Key_Return, "fasttyping"}, Case{"zz", Qt::Key_Escape, "fasttyping"},
        Case{"", Qt::Key_Enter, ToQString(LangText(LangKey::str_newmacro))},
        Case{"abcdefghijklm", Qt::Key_Return, "abcdefghij"}}) {
    QLineEdit* editor = editLine(1);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, c.typed);  // a space reaches nothing on this page
    QTest::keyClick(editor, c.ending);
    PumpEvents();
    EXPECT_EQ(names.InPlaceEditor(), nullptr) << c.typed;
    EXPECT_EQ(names.ItemText(1), c.name) << c.typed;
    EXPECT_EQ(ToQString(NameText(page.Macro(1).name)), c.name) << c.typed;
    EXPECT_EQ(names.GetCurSel(), 1);
  }
  EXPECT_TRUE(dialog->isVisible());  // none of the keys ended the dialog
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(NameText(ReadMacroInfo(settings.macroSetting, 1).name), u"abcdefghij");
}

TEST_F(MacroPageTest, DeletingDuringARenameDropsTheRenamedLine) {
  StoreMacros({MakeMacro(u"one"), MakeMacro(u"two"), MakeMacro(u"three")});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  CListBoxEx& names = Child<CListBoxEx>(page, "macroNameList");
  QTest::mouseDClick(names.viewport(), Qt::LeftButton, {}, names.visualItemRect(names.item(1)).center());
  PumpEvents();
  ASSERT_NE(names.InPlaceEditor(), nullptr);
  QTest::keyClicks(names.InPlaceEditor(), "new");
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  PumpEvents();
  EXPECT_EQ(names.InPlaceEditor(), nullptr);
  ASSERT_EQ(page.MacroCount(), 2);
  EXPECT_EQ(NameText(page.Macro(0).name), u"one");
  EXPECT_EQ(NameText(page.Macro(1).name), u"three");
  EXPECT_EQ(names.ItemText(1), "three");
}

TEST_F(MacroPageTest, ConfirmKeysOnThePageNeitherEndTheDialogNorPressButtons) {
  StoreMacros({MakeMacro(u"one")});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  for (QWidget* target : std::initializer_list<QWidget*>{
           &page, &Child<CGDIBitmapBtn>(page, "recordButton"), &Child<QLineEdit>(page, "delayField"),
           Child<CListBoxEx>(page, "macroNameList").viewport()}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space})
      QTest::keyClick(target, key);
  }
  PumpEvents();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(page.IsRecording());
  EXPECT_EQ(Child<QLineEdit>(page, "delayField").text(), "50");
}

TEST_F(MacroPageTest, LongDefaultNamesAreCutToTheRecord) {
  // A language file whose text for new macros is longer than a name can hold.
  const QString path = QString::fromStdString(exeDir + "language.xml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QString xml = QString::fromUtf8(file.readAll());
  file.close();
  const QString longText(300, QChar(u'w'));
  const qsizetype at = xml.indexOf("<str_newmacro>");
  const qsizetype end = xml.indexOf("</str_newmacro>");
  ASSERT_GT(at, 0);
  xml.replace(at, end - at, "<str_newmacro>" + longText);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(xml.toUtf8());
  file.close();
  ASSERT_EQ(LoadLanguageStrings(LanguageApp::kConfig, exeDir).fault, "");
  ASSERT_EQ(LangText(LangKey::str_newmacro).size(), 300u);

  StoreMacros({});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  Click(Child<CGDIBitmapBtn>(page, "newMacroButton"));
  Click(Child<CGDIBitmapBtn>(page, "newMacroButton"));  // both numbers cut away: the names are equal
  ASSERT_EQ(page.MacroCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(NameText(page.Macro(i).name), longText.left(kNameUnits - 1).toStdU16String());
    EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").ItemText(i), longText.left(kNameUnits - 1));
  }
}

// ---- deleting, and the other keys on the macros

TEST_F(MacroPageTest, DeleteSelectsTheNextOrTheLastMacro) {
  StoreMacros({MakeMacro(u"one", {{kKeyA, 0, 0}}), MakeMacro(u"two", {{kKeyB, 0, 0}}), MakeMacro(u"three")});
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));  // nothing chosen
  EXPECT_EQ(page.MacroCount(), 3);
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), 0);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").ItemText(0), "two");
  EXPECT_EQ(Lines(Child<CListBoxEx>(page, "macroEventList")),
            (std::vector<Line>{{ListItemKind::kKeyDown, "B"}}));
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 1);
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), 0);
  Click(Child<CGDIBitmapBtn>(page, "loopToggle"));
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  EXPECT_EQ(page.MacroCount(), 0);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").count(), 0);
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "loopToggle").IsChecked());
  EXPECT_FALSE(Child<QLineEdit>(page, "loopCountField").isEnabled());
  PumpEvents();
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), -1);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(ReadMacroCount(settings.macroSetting), 0u);
  EXPECT_EQ(KeyOf(kEdited), (KeyAssignment{kEdited, TypeDefault, 0}));
}

TEST_F(MacroPageTest, KeysOnLaterMacrosFollowThemWhenTheListIsWritten) {
  constexpr uint8_t kOnFirst = 0x42, kOnSecond = 0x43, kOnThird = 0x44, kAlsoOnSecond = 0x45;
  StoreMacros({MakeMacro(u"one"), MakeMacro(u"two"), MakeMacro(u"three")});
  SetKey(kOnFirst, TypeMacro, 0);
  SetKey(kOnSecond, TypeMacro, 1);
  SetKey(kOnThird, TypeMacro, 2);
  SetKey(kAlsoOnSecond, TypeMacro, 1);
  SetKey(0x46, TypeMacro, 7);  // named nothing before; left alone
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  const WindowHandle pageWindow = page.Handle();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 1);
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  // The first other user loses it at once, and the main window saves that.
  EXPECT_EQ(KeyOf(kOnSecond), (KeyAssignment{kOnSecond, TypeDefault, 0}));
  EXPECT_EQ(KeyOf(kAlsoOnSecond), (KeyAssignment{kAlsoOnSecond, TypeMacro, 1}));
  EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kMsgAssignmentReset, pageWindow, kOnSecond}}));
  Click(Child<CGDIBitmapBtn>(page, "newMacroButton"));
  received.clear();

  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(KeyOf(kOnFirst), (KeyAssignment{kOnFirst, TypeMacro, 0}));
  EXPECT_EQ(KeyOf(kOnThird), (KeyAssignment{kOnThird, TypeMacro, 1}));
  EXPECT_EQ(KeyOf(kAlsoOnSecond), (KeyAssignment{kAlsoOnSecond, TypeDefault, 0}));
  EXPECT_EQ(KeyOf(0x46), (KeyAssignment{0x46, TypeMacro, 7}));
  EXPECT_EQ(KeyOf(kEdited), (KeyAssignment{kEdited, TypeMacro, 2}));  // the new one
  EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kKeyAssignedMessage, 0, kOnThird},
                                                 {kKeyAssignedMessage, 0, kAlsoOnSecond},
                                                 {kKeyAssignedMessage, 0, kEdited}}));
  ASSERT_EQ(ReadMacroCount(settings.macroSetting), 3u);
  EXPECT_EQ(NameText(ReadMacroInfo(settings.macroSetting, 1).name), u"three");
  EXPECT_TRUE(StoredInHive() == settings.macroSetting);
}

TEST_F(MacroPageTest, ADeletionUndoneByLeavingThePageChangesNoOtherKey) {
  StoreMacros({MakeMacro(u"one"), MakeMacro(u"two"), MakeMacro(u"three")});
  const MacroSettingBytes before = settings.macroSetting;
  SetKey(0x42, TypeMacro, 0);
  SetKey(0x43, TypeMacro, 1);
  SetKey(0x44, TypeMacro, 2);
  SetKey(kEdited, TypeMacro, 2);
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 1);
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(3)));
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(2)));  // shown again: rebuilt from the image
  EXPECT_EQ(page.MacroCount(), 3);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").GetCurSel(), 2);
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  Click(Child<CGDIBitmapBtn>(*dialog, TabName(4)));
  Click(Child<CGDIBitmapBtn>(*dialog, "cancelButton"));
  EXPECT_TRUE(settings.macroSetting == before);
  EXPECT_FALSE(registry.GetValue(kSettingsKeyPath, kMacroSettingName).has_value());
  EXPECT_EQ(KeyOf(0x42), (KeyAssignment{0x42, TypeMacro, 0}));
  EXPECT_EQ(KeyOf(0x43).type, TypeDefault);  // the first user of the first deletion
  EXPECT_EQ(KeyOf(0x44).type, TypeDefault);  // of the second one
  EXPECT_EQ(KeyOf(kEdited), (KeyAssignment{kEdited, TypeMacro, 2}));
  EXPECT_EQ(MainMessages().size(), 2u);
}

TEST_F(MacroPageTest, EachDeletionResetsAUserOfThatVeryMacro) {
  StoreMacros({MakeMacro(u"one"), MakeMacro(u"two"), MakeMacro(u"three")});
  SetKey(0x42, TypeMacro, 0);
  SetKey(0x43, TypeMacro, 1);
  SetKey(0x44, TypeMacro, 2);
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  const WindowHandle pageWindow = page.Handle();
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 0);
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  ClickLine(Child<CListBoxEx>(page, "macroNameList"), 1);  // "three", now second in the list
  Click(Child<CGDIBitmapBtn>(page, "deleteMacroButton"));
  EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kMsgAssignmentReset, pageWindow, 0x42},
                                                 {kMsgAssignmentReset, pageWindow, 0x44}}));
  EXPECT_EQ(KeyOf(0x43), (KeyAssignment{0x43, TypeMacro, 1}));
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(KeyOf(0x43), (KeyAssignment{0x43, TypeMacro, 0}));
  EXPECT_EQ(KeyOf(kEdited), (KeyAssignment{kEdited, TypeMacro, 0}));
}

// ---- looks

TEST_F(MacroPageTest, ControlsSitInTheirPlacesWithTheirLooks) {
  StoreMacros({MakeMacro(u"one", {{kKeyA, 0, 120}, {kKeyA, 1, 0}})});
  SetKey(kEdited, TypeMacro, 0);
  auto dialog = Open();
  CDlgMacro& page = dialog->MacroPage();
  namespace geo = skin::macro_page;
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").geometry(), ToQRect(geo::kNameList));
  EXPECT_EQ(Child<CListBoxEx>(page, "macroEventList").geometry(), ToQRect(geo::kEventList));
  EXPECT_EQ(Child<QLineEdit>(page, "loopCountField").geometry(), ToQRect(geo::kLoopField));
  EXPECT_EQ(Child<QLineEdit>(page, "delayField").geometry(), ToQRect(geo::kDelayField));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "recordButton").geometry(), ToQRect(geo::kRecord));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "newMacroButton").geometry(), ToQRect(geo::kNew));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "deleteMacroButton").geometry(), ToQRect(geo::kDelete));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "setDelayButton").geometry(), ToQRect(geo::kSetDelay));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "loopToggle").geometry(), ToQRect(geo::kLoopToggle));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "recordDelaysToggle").geometry(), ToQRect(geo::kDelayToggle));
  EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "loopToggle").IsToggleMode());
  EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "recordDelaysToggle").IsToggleMode());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "recordButton").IsToggleMode());
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "loopToggle").Caption(), ToQString(LangText(LangKey::str_looptimes)));
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").ItemHeight(), 16);
  EXPECT_EQ(Child<CListBoxEx>(page, "macroNameList").Colours().background, QColor(21, 24, 29));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "loopToggle").ColourOf(TextColourSlot::kPressed), QColor(233, 85, 19));
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "recordButton").ColourOf(TextColourSlot::kPressed), QColor(38, 29, 5));

  const QImage shown = testing::Grab(page);
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kMacroListCaption), kPageTextColour, 30));
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kEventListCaption), kPageTextColour, 30));
  // Red figures in the enabled delay field, yellow ones in the disabled loop field.
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kDelayField), QColor(255, 0, 0), 60));
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kLoopField), QColor(255, 255, 0), 60));
  EXPECT_EQ(
      Lines(Child<CListBoxEx>(page, "macroEventList")),
      (std::vector<Line>{
          {ListItemKind::kKeyDown, "A"}, {ListItemKind::kDelay, "120 ms"}, {ListItemKind::kKeyUp, "A"}}));
}

}  // namespace
}  // namespace j6
