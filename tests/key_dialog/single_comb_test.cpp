// The single key and combination page inside the key assignment dialog: clicks on its real buttons and
// list, key events posted to the page's window as the hook library posts them, then OK or Cancel, and the
// key table, the CombSetting image, the hive and the main window's messages read back.

#include <QFontMetrics>
#include <QLineEdit>

#include "core/device_tables.h"
#include "core/settings_store.h"
#include "keycatch/key_catch_api.h"
#include "tests/support/key_dialog_fixture.h"

namespace j6 {
namespace {

using Keys = std::array<uint8_t, kCombKeysPerRecord>;

constexpr uint8_t kLeftCtrl = 0xA2;
constexpr uint8_t kLeftAlt = 0xA4;
constexpr uint8_t kDelete = 0x2E;
constexpr uint8_t kKeyB = 0x42;
constexpr uint8_t kKeyC = 0x43;
constexpr uint8_t kKeyD = 0x44;

struct StoredCombination {
  std::u16string name;
  Keys keys{};
};

class SingleCombTest : public KeyDialogPagesTest {
 protected:
  void SetUp() override {
    KeyDialogPagesTest::SetUp();
    capture = {};
    std::unique_ptr<IRegistryKey> key;
    ASSERT_EQ(registry.CreateKey(kSettingsKeyPath, key), RegStatus::kSuccess);
    for (uint8_t code : {kKeyC, kKeyD}) table.Lookup(code) = {code, TypeDefault, 0};
  }

  void Store(const std::vector<StoredCombination>& combinations, uint32_t count = 0) {
    settings.combSetting.fill(0);
    for (size_t i = 0; i < combinations.size(); ++i) {
      tagCombKey record;
      record.keys = combinations[i].keys;
      SetNameText(record.name, combinations[i].name);
      WriteCombKey(settings.combSetting, static_cast<int>(i), record);
    }
    WriteCombCount(settings.combSetting, count != 0 ? count : static_cast<uint32_t>(combinations.size()));
  }
  void StoreThree() { Store({{u"One", {0x31}}, {u"Two", {0x32}}, {u"Three", {0x33}}}); }

  void Assign(uint8_t code, uint32_t type, uint32_t value) { table.Lookup(code) = {code, type, value}; }
  KeyAssignment At(uint8_t code) { return table.Lookup(code); }

  // Opens the dialog and shows the single key page.
  std::unique_ptr<CDlgSetting> OpenPage() {
    auto dialog = Open();
    Click(Child<CGDIBitmapBtn>(*dialog, TabName(1)));
    return dialog;
  }
  static CDlgSingleComb& PageOf(CDlgSetting& dialog) { return dialog.SingleCombPage(); }

  // A key event as the hook library reports it: wParam the key, lParam 0x80 for a release.
  static void KeyEvent(CDlgSingleComb& page, uint8_t code, bool release = false) {
    PostMessage(page.Handle(), keycatch::kKeyEventMessage, code, release ? keycatch::kKeyReleased : 0);
    PumpEvents();
  }
  static void Tap(CDlgSingleComb& page, uint8_t code) {
    KeyEvent(page, code);
    KeyEvent(page, code, true);
  }

  static QStringList Lines(CDlgSingleComb& page) {
    QStringList lines;
    for (int i = 0; i < Child<CListBoxEx>(page, "combinationList").count(); ++i)
      lines << Child<CListBoxEx>(page, "combinationList").ItemText(i);
    return lines;
  }
  static std::vector<std::u16string> StoredNames(const CombSettingBytes& image) {
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < ReadCombCount(image); ++i)
      names.push_back(NameText(ReadCombKey(image, int(i)).name));
    return names;
  }
  std::optional<std::vector<uint8_t>> CombValueInHive() {
    auto value = registry.GetValue(kSettingsKeyPath, kCombSettingName);
    if (!value) return std::nullopt;
    EXPECT_EQ(value->type, kRegBinary);
    return value->data;
  }
  static QString Quoted(const char* name) {
    return QChar(0x201C) + QString::fromLatin1(name) + QChar(0x201D);
  }
  static QString Comb(int n) { return QStringLiteral("Combination %1").arg(n); }
};

// ---- controls and modes

TEST_F(SingleCombTest, ControlsSitWhereTheSkinHasThemAndCarryTheirCaptions) {
  auto dialog = OpenPage();
  namespace geo = skin::single_comb_page;
  // Found from the whole dialog, as a program driving it finds them: each name is the dialog's only one.
  struct Button {
    const char* name;
    const skin::Rect& rect;
    const char* caption;
  };
  for (const Button& b :
       {Button{"singleCaptureButton", geo::kSingleCapture, "Start Recording"},
        Button{"comboCaptureButton", geo::kComboCapture, "Start Recording"},
        Button{"newButton", geo::kNew, "New"}, Button{"deleteButton", geo::kDelete, "Delete"},
        Button{"singleModeButton", geo::kSingleMode, "Single"},
        Button{"comboModeButton", geo::kComboMode, "Combo"}}) {
    const CGDIBitmapBtn& button = Child<CGDIBitmapBtn>(*dialog, b.name);
    EXPECT_EQ(button.geometry(), ToQRect(b.rect)) << b.name;
    EXPECT_EQ(button.Caption(), b.caption) << b.name;
    // Each caption fits between the 8 and 5 pixels a button leaves free at its sides, without an ellipsis.
    EXPECT_LE(QFontMetrics(SkinTextFont()).horizontalAdvance(button.Caption()), b.rect.Width() - 13)
        << b.name;
  }
  EXPECT_EQ(Child<CGDIBitmapBtn>(*dialog, "singleModeButton").Colours().pressed, QColor(235, 85, 19));
  EXPECT_EQ(Child<CGDIBitmapBtn>(*dialog, "newButton").Colours().pressed, QColor(38, 29, 5));
  const CListBoxEx& list = Child<CListBoxEx>(*dialog, "combinationList");
  EXPECT_EQ(list.geometry(), ToQRect(geo::kList));
  EXPECT_EQ(list.ControlId(), 102);
  EXPECT_EQ(list.ItemHeight(), 16);
  EXPECT_EQ(list.Colours().selectedText, QColor(235, 85, 19));
}

TEST_F(SingleCombTest, ModeButtonsSwitchHalvesAndOnlyTheActiveHalfReacts) {
  StoreThree();
  auto dialog = OpenPage();  // type 1: single key mode
  CDlgSingleComb& page = PageOf(*dialog);
  EXPECT_EQ(page.CurrentMode(), CDlgSingleComb::Mode::kSingleKey);
  EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "singleModeButton").IsChecked());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "comboModeButton").IsChecked());

  // The combination half's buttons do nothing in single key mode.
  Click(Child<CGDIBitmapBtn>(page, "newButton"));
  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").count(), 3);
  EXPECT_FALSE(page.IsCapturing());

  // A line chosen in single key mode is shown once the combination half is active.
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 1);
  EXPECT_TRUE(page.CombinationText().isEmpty());
  Click(Child<CGDIBitmapBtn>(page, "comboModeButton"));
  EXPECT_EQ(page.CurrentMode(), CDlgSingleComb::Mode::kCombination);
  EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "comboModeButton").IsChecked());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "singleModeButton").IsChecked());
  EXPECT_EQ(page.CombinationText(), Quoted("2"));

  // The single key half's capture button does nothing in combination mode; back in single key mode the
  // selection and the combination text are gone.
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  EXPECT_FALSE(page.IsCapturing());
  Click(Child<CGDIBitmapBtn>(page, "singleModeButton"));
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), -1);
  EXPECT_TRUE(page.CombinationText().isEmpty());
}

// ---- single key

TEST_F(SingleCombTest, ACapturedSingleKeyIsStoredUnlessItIsTheEditedKeyItself) {
  struct Case {
    uint8_t pressed;  // 0: nothing captured
    KeyAssignment expected;
  };
  for (const Case c : {Case{kKeyB, {kKeyA, TypeSingleKey, kKeyB}}, Case{kKeyA, {kKeyA, TypeDefault, 0}},
                       Case{0, {kKeyA, TypeDefault, 0}}}) {
    SetEntry(TypeMedia, 3);
    received.clear();
    capture = {};
    auto dialog = OpenPage();
    CDlgSingleComb& page = PageOf(*dialog);
    Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
    EXPECT_TRUE(page.IsCapturing());
    EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "singleCaptureButton").IsChecked());
    EXPECT_EQ(Child<CGDIBitmapBtn>(page, "singleCaptureButton").Caption(), "Stop Recording");
    if (c.pressed != 0) {
      KeyEvent(page, c.pressed);
      EXPECT_EQ(page.CapturedKey(), c.pressed);
      EXPECT_EQ(page.SingleText(), QString::fromLatin1(c.pressed == kKeyA ? "A" : "B"));
      KeyEvent(page, c.pressed, true);  // a release changes nothing
      EXPECT_EQ(page.CapturedKey(), c.pressed);
    }
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
    EXPECT_FALSE(page.IsCapturing());
    EXPECT_EQ(EntryOfKey(), c.expected) << int(c.pressed);
    EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kKeyAssignedMessage, 0, kKeyA}}));
  }
}

TEST_F(SingleCombTest, SingleCaptureTakesOnlyWhileCapturingAndTheButtonEndsIt) {
  auto dialog = OpenPage();
  CDlgSingleComb& page = PageOf(*dialog);
  KeyEvent(page, kKeyB);  // not capturing: nothing taken
  EXPECT_EQ(page.CapturedKey(), 0);
  hook->Take();
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  EXPECT_EQ(hook->Take(), "SetHookStatus(1) ");
  KeyEvent(page, kKeyD);
  KeyEvent(page, kKeyC);  // the last one pressed counts
  EXPECT_EQ(page.CapturedKey(), kKeyC);
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) ");
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "singleCaptureButton").IsChecked());
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "singleCaptureButton").Caption(), "Start Recording");
  KeyEvent(page, kKeyD);
  EXPECT_EQ(page.CapturedKey(), kKeyC);
  // Starting again forgets the key first.
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  EXPECT_EQ(page.CapturedKey(), 0);
  EXPECT_TRUE(page.SingleText().isEmpty());
}

TEST_F(SingleCombTest, AKeyTheKeyboardCannotSendIsNotTaken) {
  constexpr uint8_t kVolumeUp = 0xAF;
  ASSERT_EQ(UsageOfKey(kVolumeUp), 0);
  SetEntry(TypeSingleKey, kKeyD);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  KeyEvent(page, kKeyB);
  Tap(page, kVolumeUp);
  EXPECT_EQ(page.CapturedKey(), kKeyB);
  EXPECT_EQ(page.SingleText(), "B");
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeSingleKey, kKeyB}));

  // Nor does it join a combination.
  StoreThree();
  SetEntry(TypeCombination, 0);
  capture = {};
  dialog.reset();
  dialog = Open();
  CDlgSingleComb& comb = PageOf(*dialog);
  ASSERT_EQ(Child<CListBoxEx>(comb, "combinationList").GetCurSel(), 0);
  Click(Child<CGDIBitmapBtn>(comb, "comboCaptureButton"));
  Tap(comb, kLeftCtrl);
  Tap(comb, kVolumeUp);
  Tap(comb, kKeyC);
  EXPECT_EQ(comb.Combinations().At(0).keys, (Keys{kLeftCtrl, kKeyC, 0, 0}));
  EXPECT_EQ(comb.CombinationText(), Quoted("Left Ctrl") + " + " + Quoted("C"));
}

TEST_F(SingleCombTest, ShowsTheStoredSingleKeyOnlyWhenTheEntryIsTheEditedKeys) {
  Store({{u"One", {0x31}}});
  SetEntry(TypeSingleKey, kKeyD);
  {
    auto dialog = Open();  // opens on this page
    CDlgSingleComb& page = PageOf(*dialog);
    EXPECT_EQ(page.CurrentMode(), CDlgSingleComb::Mode::kSingleKey);
    EXPECT_EQ(page.CapturedKey(), kKeyD);
    EXPECT_EQ(page.SingleText(), "D");
    EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").count(), 1);
    EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), -1);
    // OK without a new capture keeps the key.
    Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
    EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeSingleKey, kKeyD}));
  }
  table.Lookup(kKeyA) = {0, TypeSingleKey, kKeyD};  // an entry filed under another code
  auto dialog = Open();
  EXPECT_EQ(PageOf(*dialog).CapturedKey(), 0);
  EXPECT_TRUE(PageOf(*dialog).SingleText().isEmpty());
}

TEST_F(SingleCombTest, WithoutTheHookLibraryNothingIsCapturedAndTheRestWorks) {
  hook.reset();  // the test's own hold on the library would be found again by its path
  fs::remove(exeDir + "KeyCatch.so");
  StoreThree();
  SetEntry(TypeCombination, 0);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  // A combination capture shows as started and can be ended again.
  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  EXPECT_TRUE(Child<CGDIBitmapBtn>(page, "comboCaptureButton").IsChecked());
  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "comboCaptureButton").IsChecked());
  EXPECT_FALSE(page.IsCapturing());
  // The single key capture button does not react.
  Click(Child<CGDIBitmapBtn>(page, "singleModeButton"));
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  EXPECT_FALSE(page.IsCapturing());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "singleCaptureButton").IsChecked());
  Click(Child<CGDIBitmapBtn>(page, "comboModeButton"));
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 2);
  Click(Child<CGDIBitmapBtn>(page, "newButton"));
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeCombination, 3}));
  EXPECT_EQ(ReadCombCount(settings.combSetting), 4u);
}

// ---- combination captures

TEST_F(SingleCombTest, ACaptureTakesUpToFourPressesInOrder) {
  Store({{u"Mine"}});
  SetEntry(TypeCombination, 0);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  ASSERT_EQ(page.CurrentMode(), CDlgSingleComb::Mode::kCombination);
  ASSERT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), 0);
  hook->Take();
  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  EXPECT_EQ(hook->Take(), "SetHookStatus(1) ");
  EXPECT_EQ(Child<CGDIBitmapBtn>(page, "comboCaptureButton").Caption(), "Stop Recording");
  // Held together: three presses, the releases come later.
  for (uint8_t code : {kLeftCtrl, kLeftAlt, kDelete}) KeyEvent(page, code);
  EXPECT_EQ(page.Combinations().At(0).keys, (Keys{kLeftCtrl, kLeftAlt, kDelete, 0}));
  EXPECT_EQ(page.CombinationText(),
            Quoted("Left Ctrl") + " + " + Quoted("Left Alt") + " + " + Quoted("Delete"));
  for (uint8_t code : {kDelete, kLeftAlt, kLeftCtrl}) KeyEvent(page, code, true);
  // A fourth key is taken, a fifth is not.
  Tap(page, kKeyA);
  Tap(page, kKeyB);
  EXPECT_EQ(page.Combinations().At(0).keys, (Keys{kLeftCtrl, kLeftAlt, kDelete, kKeyA}));
  EXPECT_EQ(page.CombinationText(), Quoted("Left Ctrl") + " + " + Quoted("Left Alt") + " + " +
                                        Quoted("Delete") + " + " + Quoted("A"));
  EXPECT_EQ(NameText(page.Combinations().At(0).name), u"Mine");

  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeCombination, 0}));
  EXPECT_EQ(ReadCombCount(settings.combSetting), 1u);
  EXPECT_EQ(ReadCombKey(settings.combSetting, 0).keys, (Keys{kLeftCtrl, kLeftAlt, kDelete, kKeyA}));
  const auto hive = CombValueInHive();
  ASSERT_TRUE(hive);
  EXPECT_EQ(*hive, std::vector<uint8_t>(settings.combSetting.begin(), settings.combSetting.end()));
  EXPECT_EQ(hive->size(), kCombSettingSize);
}

TEST_F(SingleCombTest, RepeatsOfAHeldKeyAreDroppedButAKeyPressedAgainCountsTwice) {
  struct Case {
    std::vector<std::pair<uint8_t, bool>> events;  // key, release
    Keys expected;
  };
  const std::vector<Case> cases = {
      {{{kKeyA, false}, {kKeyA, true}, {kKeyA, false}}, {kKeyA, kKeyA, 0, 0}},  // pressed again
      {{{kKeyA, false}, {kKeyA, false}, {kKeyA, false}}, {kKeyA, 0, 0, 0}},     // auto-repeat
      // Releases are never stored: the combination keeps what it had until a press is taken.
      {{{kKeyB, true}, {kKeyA, true}}, {0x31, 0x32, 0x33, 0x34}},
  };
  Store({{u"Mine", {0x31, 0x32, 0x33, 0x34}}});
  SetEntry(TypeCombination, 0);
  for (const Case& c : cases) {
    capture = {};
    auto dialog = Open();
    CDlgSingleComb& page = PageOf(*dialog);
    Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
    for (const auto& [code, release] : c.events) KeyEvent(page, code, release);
    EXPECT_EQ(page.Combinations().At(0).keys, c.expected);
  }
}

TEST_F(SingleCombTest, TheLastEventSurvivesFromOneCaptureAndOneOpeningToTheNext) {
  Store({{u"Mine"}});
  SetEntry(TypeCombination, 0);
  {
    auto dialog = Open();
    CDlgSingleComb& page = PageOf(*dialog);
    Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
    KeyEvent(page, kKeyB);
    Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));  // stop
    Click(Child<CGDIBitmapBtn>(page,
                               "comboCaptureButton"));  // a new capture: B still held repeats the last event
    KeyEvent(page, kKeyB);
    KeyEvent(page, kKeyC);
    EXPECT_EQ(page.Combinations().At(0).keys, (Keys{kKeyC, 0, 0, 0}));
    Click(Child<CGDIBitmapBtn>(*dialog, "cancelButton"));
  }
  // The next opening of the dialog: C, the last event, is dropped again.
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  KeyEvent(page, kKeyC);
  KeyEvent(page, kKeyD);
  EXPECT_EQ(page.Combinations().At(0).keys, (Keys{kKeyD, 0, 0, 0}));
}

TEST_F(SingleCombTest, CapturesEndByTheirButtonASelectionChangeOrAPressOnThePage) {
  StoreThree();
  SetEntry(TypeCombination, 0);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  // Without a selection a capture does not start.
  Child<CListBoxEx>(page, "combinationList").SetCurSel(-1);
  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  EXPECT_FALSE(page.IsCapturing());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "comboCaptureButton").IsChecked());

  ClickLine(Child<CListBoxEx>(page, "combinationList"), 0);
  EXPECT_EQ(page.CombinationText(), Quoted("1"));
  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  EXPECT_TRUE(page.CombinationText().isEmpty());
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 2);
  EXPECT_FALSE(page.IsCapturing());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "comboCaptureButton").IsChecked());
  EXPECT_EQ(page.CombinationText(), Quoted("3"));

  Click(Child<CGDIBitmapBtn>(page, "comboCaptureButton"));
  hook->Take();
  QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(140, 180));
  EXPECT_FALSE(page.IsCapturing());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "comboCaptureButton").IsChecked());
  EXPECT_EQ(hook->Take(), "SetHookStatus(0) SetHookStatus(0) ");
  KeyEvent(page, kKeyD);
  EXPECT_EQ(page.Combinations().At(2).keys, (Keys{0x33, 0, 0, 0}));

  // The same for the single key capture.
  Click(Child<CGDIBitmapBtn>(page, "singleModeButton"));
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(140, 180));
  EXPECT_FALSE(page.IsCapturing());
  EXPECT_FALSE(Child<CGDIBitmapBtn>(page, "singleCaptureButton").IsChecked());
}

// ---- the list: new, rename, delete

TEST_F(SingleCombTest, NewNamesTakeTheFirstNumberNoLineHas) {
  struct Case {
    std::vector<std::u16string> names;
    QString expected;
  };
  const std::vector<Case> cases = {
      {{}, Comb(1)},
      {{u"Combination 1", u"Combination 3"}, Comb(2)},
      {{u"combination 1"}, Comb(1)},  // other letter case does not block
      {{u"Combination 2", u"Combination 1"}, Comb(3)},
  };
  for (const Case& c : cases) {
    std::vector<StoredCombination> stored;
    for (const auto& name : c.names) stored.push_back({name});
    Store(stored);
    SetEntry(TypeCombination, 0);
    auto dialog = Open();
    CDlgSingleComb& page = PageOf(*dialog);
    Click(Child<CGDIBitmapBtn>(page, "newButton"));
    ASSERT_EQ(Child<CListBoxEx>(page, "combinationList").count(), static_cast<int>(c.names.size()) + 1);
    EXPECT_EQ(Child<CListBoxEx>(page, "combinationList")
                  .ItemText(Child<CListBoxEx>(page, "combinationList").count() - 1),
              c.expected);
    EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(),
              Child<CListBoxEx>(page, "combinationList").count() - 1);
    EXPECT_EQ(ToQString(NameText(page.Combinations().At(page.Combinations().Count() - 1).name)), c.expected);
    EXPECT_EQ(page.Combinations().At(page.Combinations().Count() - 1).keys, Keys{});
  }
}

TEST_F(SingleCombTest, AFullListTakesNoNewCombination) {
  std::vector<StoredCombination> stored;
  for (int i = 0; i < 100; ++i) stored.push_back({u"c" + std::u16string(1, char16_t(u'0' + i % 10))});
  Store(stored);
  SetEntry(TypeCombination, 5);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  Click(Child<CGDIBitmapBtn>(page, "newButton"));
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").count(), 100);
  EXPECT_EQ(page.Combinations().Count(), 100);
}

TEST_F(SingleCombTest, ARenameReachesTheCombinationAndAnEmptyNameBecomesTheDefault) {
  StoreThree();
  SetEntry(TypeCombination, 1);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  CListBoxEx& list = Child<CListBoxEx>(page, "combinationList");
  const auto rename = [&](int line, const QString& text) {
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(line)).center());
    ASSERT_NE(list.InPlaceEditor(), nullptr);
    list.InPlaceEditor()->setText(text);
    list.CommitEdit();
    PumpEvents();
  };
  // Typed into the editor: the page swallows Space, so a name takes none, and Enter too, so only the
  // editor's focus loss ends a rename.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
  ASSERT_NE(list.InPlaceEditor(), nullptr);
  QTest::keyClicks(list.InPlaceEditor(), "My key");
  EXPECT_EQ(list.InPlaceEditor()->text(), "Mykey");
  QTest::keyClick(list.InPlaceEditor(), Qt::Key_Return);
  PumpEvents();
  ASSERT_NE(list.InPlaceEditor(), nullptr);
  list.CommitEdit();
  PumpEvents();
  EXPECT_EQ(NameText(page.Combinations().At(0).name), u"Mykey");

  rename(1, "Copy");
  EXPECT_EQ(list.ItemText(1), "Copy");
  EXPECT_EQ(NameText(page.Combinations().At(1).name), u"Copy");
  rename(2, "");
  EXPECT_EQ(list.ItemText(2), "Combo");
  EXPECT_EQ(NameText(page.Combinations().At(2).name), u"Combo");
  EXPECT_EQ(page.CombinationText(), Quoted("3"));

  list.SetCurSel(1);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(StoredNames(settings.combSetting), (std::vector<std::u16string>{u"Mykey", u"Copy", u"Combo"}));
}

TEST_F(SingleCombTest, ANameLeftWithTabUntypedKeepsAllItsCharacters) {
  Store({{u"Combination 8", {0x31}}});
  SetEntry(TypeCombination, 0);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  CListBoxEx& list = Child<CListBoxEx>(page, "combinationList");
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
  ASSERT_NE(list.InPlaceEditor(), nullptr);
  EXPECT_EQ(list.InPlaceEditor()->text(), "Combination 8");
  ASSERT_TRUE(PumpUntil([&] { return list.InPlaceEditor()->hasFocus(); }));
  QTest::keyClick(list.InPlaceEditor(), Qt::Key_Tab);
  PumpEvents();
  EXPECT_EQ(list.InPlaceEditor(), nullptr);
  EXPECT_EQ(list.ItemText(0), "Combination 8");
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(StoredNames(settings.combSetting), (std::vector<std::u16string>{u"Combination 8"}));
}

TEST_F(SingleCombTest, DeletingDuringARenameTakesTheRenameFirst) {
  StoreThree();
  SetEntry(TypeCombination, 0);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  CListBoxEx& list = Child<CListBoxEx>(page, "combinationList");
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
  ASSERT_NE(list.InPlaceEditor(), nullptr);
  list.InPlaceEditor()->setText("Gone");
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));
  PumpEvents();
  EXPECT_EQ(list.InPlaceEditor(), nullptr);
  EXPECT_EQ(Lines(page), (QStringList{"One", "Three"}));
  EXPECT_EQ(NameText(page.Combinations().At(1).name), u"Three");
}

TEST_F(SingleCombTest, DeletingResetsTheFirstOtherUserAtOnceAndTellsTheMainWindow) {
  StoreThree();
  SetEntry(TypeCombination, 1);  // the edited key uses it too, but is not another user
  Assign(kKeyB, TypeCombination, 0);
  Assign(kKeyC, TypeCombination, 1);
  Assign(kKeyD, TypeCombination, 1);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  ASSERT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), 1);
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));
  EXPECT_EQ(Lines(page), (QStringList{"One", "Three"}));
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), 1);  // the line that took its place
  EXPECT_EQ(page.CombinationText(), Quoted("3"));
  EXPECT_EQ(At(kKeyC), (KeyAssignment{kKeyC, TypeDefault, 0}));
  EXPECT_EQ(At(kKeyD), (KeyAssignment{kKeyD, TypeCombination, 1}));  // until the list is written
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeCombination, 1}));
  EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kMsgAssignmentReset, page.Handle(), kKeyC}}));
  // The stored list is untouched until OK.
  EXPECT_EQ(ReadCombCount(settings.combSetting), 3u);

  // Deleting the last line selects the new last one; deleting everything leaves no text.
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));
  EXPECT_EQ(Lines(page), (QStringList{"One"}));
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), 0);
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));
  EXPECT_TRUE(Lines(page).isEmpty());
  EXPECT_TRUE(page.CombinationText().isEmpty());
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));  // nothing selected: nothing happens
  EXPECT_EQ(At(kKeyB), (KeyAssignment{kKeyB, TypeDefault, 0}));
}

TEST_F(SingleCombTest, WrittenListKeepsOtherKeysOnTheirCombinations) {
  StoreThree();
  SetEntry(TypeCombination, 1);
  Assign(kKeyB, TypeCombination, 0);
  Assign(kKeyC, TypeCombination, 1);
  Assign(kKeyD, TypeCombination, 2);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));  // "Two"; "Three" moves up to position 1
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 0);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));

  EXPECT_EQ(StoredNames(settings.combSetting), (std::vector<std::u16string>{u"One", u"Three"}));
  EXPECT_EQ(At(kKeyB), (KeyAssignment{kKeyB, TypeCombination, 0}));
  EXPECT_EQ(At(kKeyC), (KeyAssignment{kKeyC, TypeDefault, 0}));
  EXPECT_EQ(At(kKeyD), (KeyAssignment{kKeyD, TypeCombination, 1}));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeCombination, 0}));
  EXPECT_EQ(MainMessages(), (std::vector<Posted>{{kMsgAssignmentReset, page.Handle(), kKeyC},
                                                 {kKeyAssignedMessage, 0, kKeyD},
                                                 {kKeyAssignedMessage, 0, kKeyA}}));
}

TEST_F(SingleCombTest, NewAndDeletedCombinationsBeforeOkStillLeaveEveryKeyOnItsOwn) {
  Store({{u"One", {0x31}}, {u"Two", {0x32}}, {u"Three", {0x33}}, {u"Four", {0x34}}});
  SetEntry(TypeDefault, 0);
  Assign(kKeyB, TypeCombination, 1);
  Assign(kKeyC, TypeCombination, 2);
  Assign(kKeyD, TypeCombination, 3);
  auto dialog = OpenPage();
  CDlgSingleComb& page = PageOf(*dialog);
  Click(Child<CGDIBitmapBtn>(page, "comboModeButton"));
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 0);
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));         // "One": nobody used it
  Click(Child<CGDIBitmapBtn>(page, "newButton"));            // a new last line, "Combination 1"
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 1);  // "Three", stored at 2, now at 1
  Click(Child<CGDIBitmapBtn>(
      page, "deleteButton"));  // resets its user C at once, not B (on position 1 of the stored list)
  EXPECT_EQ(At(kKeyB), (KeyAssignment{kKeyB, TypeCombination, 1}));
  EXPECT_EQ(At(kKeyC), (KeyAssignment{kKeyC, TypeDefault, 0}));
  EXPECT_EQ(Lines(page), (QStringList{"Two", "Four", Comb(1)}));
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 2);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(StoredNames(settings.combSetting),
            (std::vector<std::u16string>{u"Two", u"Four", u"Combination 1"}));
  EXPECT_EQ(At(kKeyB), (KeyAssignment{kKeyB, TypeCombination, 0}));
  EXPECT_EQ(At(kKeyD), (KeyAssignment{kKeyD, TypeCombination, 1}));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeCombination, 2}));
}

TEST_F(SingleCombTest, LeavingThePageOrCancellingDropsUnsavedChanges) {
  StoreThree();
  const CombSettingBytes before = settings.combSetting;
  SetEntry(TypeCombination, 0);
  Assign(kKeyB, TypeCombination, 0);
  Assign(kKeyD, TypeCombination, 2);
  CDlgSetting dialog(services, kKeyA, nullptr);
  const int result = RunModal(dialog, [&] {
    CDlgSingleComb& page = PageOf(dialog);
    ClickLine(Child<CListBoxEx>(page, "combinationList"), 1);
    Click(Child<CGDIBitmapBtn>(page, "deleteButton"));  // nobody else uses "Two"
    Click(Child<CGDIBitmapBtn>(page, "newButton"));
    EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").count(), 3);
    Click(Child<CGDIBitmapBtn>(dialog, TabName(2)));
    Click(Child<CGDIBitmapBtn>(dialog, TabName(1)));
    // Rebuilt from the stored image: the deletion and the new line are gone.
    EXPECT_EQ(Lines(page), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), 0);
    Click(Child<CGDIBitmapBtn>(page, "deleteButton"));
    Click(Child<CGDIBitmapBtn>(dialog, "cancelButton"));
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(settings.combSetting, before);
  EXPECT_FALSE(CombValueInHive());
  EXPECT_EQ(At(kKeyD), (KeyAssignment{kKeyD, TypeCombination, 2}));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeCombination, 0}));
  // Only the immediate reset of the first other user of a deleted combination remains.
  EXPECT_EQ(At(kKeyB), (KeyAssignment{kKeyB, TypeDefault, 0}));
  EXPECT_EQ(MainMessages(),
            (std::vector<Posted>{{kMsgAssignmentReset, dialog.SingleCombPage().Handle(), kKeyB}}));
}

// ---- OK, Restore and the stored list

TEST_F(SingleCombTest, OkInSingleKeyModeLeavesTheCombinationsAlone) {
  StoreThree();
  const CombSettingBytes before = settings.combSetting;
  SetEntry(TypeCombination, 0);
  Assign(kKeyD, TypeCombination, 2);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 1);
  Click(Child<CGDIBitmapBtn>(page, "deleteButton"));
  Click(Child<CGDIBitmapBtn>(page, "newButton"));
  Click(Child<CGDIBitmapBtn>(page, "singleModeButton"));
  Click(Child<CGDIBitmapBtn>(page, "singleCaptureButton"));
  KeyEvent(page, kKeyC);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeSingleKey, kKeyC}));
  EXPECT_EQ(settings.combSetting, before);
  EXPECT_FALSE(CombValueInHive());
  EXPECT_EQ(At(kKeyD), (KeyAssignment{kKeyD, TypeCombination, 2}));
}

TEST_F(SingleCombTest, OkInCombinationModeWithoutASelectionUnassignsButWritesTheList) {
  StoreThree();
  SetEntry(TypeCombination, 0);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  Click(Child<CGDIBitmapBtn>(page, "newButton"));
  Child<CListBoxEx>(page, "combinationList").SetCurSel(-1);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeDefault, 0}));
  EXPECT_EQ(StoredNames(settings.combSetting),
            (std::vector<std::u16string>{u"One", u"Two", u"Three", u"Combination 1"}));
  EXPECT_TRUE(CombValueInHive());
}

TEST_F(SingleCombTest, WithoutTheRegistryKeyOnlyTheImageTakesTheList) {
  std::unique_ptr<IRegistryKey> unused;
  MemoryRegistry empty;
  KeyDialogServices noKey{exeDir, table, settings, empty, mainWindow.Handle(), capture};
  StoreThree();
  SetEntry(TypeCombination, 0);
  CDlgSetting dialog(noKey, kKeyA, nullptr);
  dialog.show();
  PumpEvents();
  Click(Child<CGDIBitmapBtn>(dialog.SingleCombPage(), "newButton"));
  Click(Child<CGDIBitmapBtn>(dialog, "okButton"));
  EXPECT_EQ(ReadCombCount(settings.combSetting), 4u);
  EXPECT_FALSE(empty.HasKey(kSettingsKeyPath));
  EXPECT_EQ(empty.OpenKey(kSettingsKeyPath, unused), RegStatus::kFileNotFound);
}

TEST_F(SingleCombTest, RestoreUnassignsAtOnceAndKeepsTheMode) {
  StoreThree();
  SetEntry(TypeCombination, 2);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  Click(Child<CGDIBitmapBtn>(*dialog, "restoreButton"));
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeDefault, 0}));
  EXPECT_EQ(page.CurrentMode(), CDlgSingleComb::Mode::kCombination);
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), -1);
  EXPECT_TRUE(page.CombinationText().isEmpty());
  EXPECT_TRUE(MainMessages().empty());
}

TEST_F(SingleCombTest, TheStoredCombinationIsSelectedOnlyWhenItExists) {
  struct Case {
    uint32_t value;
    int selected;
  };
  StoreThree();
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, -1}, Case{1000, -1}}) {
    SetEntry(TypeCombination, c.value);
    auto dialog = Open();
    CDlgSingleComb& page = PageOf(*dialog);
    EXPECT_EQ(page.CurrentMode(), CDlgSingleComb::Mode::kCombination) << c.value;
    EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), c.selected) << c.value;
    EXPECT_EQ(page.CombinationText().isEmpty(), c.selected < 0) << c.value;
  }
  // Other types show no choice, single key mode and the whole list.
  SetEntry(TypeMacro, 1);
  auto dialog = OpenPage();
  EXPECT_EQ(PageOf(*dialog).CurrentMode(), CDlgSingleComb::Mode::kSingleKey);
  EXPECT_EQ(Child<CListBoxEx>(PageOf(*dialog), "combinationList").count(), 3);
  EXPECT_EQ(Child<CListBoxEx>(PageOf(*dialog), "combinationList").GetCurSel(), -1);
}

TEST_F(SingleCombTest, AForeignCountAboveTheRecordsIsTakenAsAHundred) {
  StoreThree();
  WriteCombCount(settings.combSetting, 150);
  SetEntry(TypeCombination, 120);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").count(), 100);
  EXPECT_EQ(Child<CListBoxEx>(page, "combinationList").GetCurSel(), -1);
  Child<CListBoxEx>(page, "combinationList").SetCurSel(99);
  Click(Child<CGDIBitmapBtn>(*dialog, "okButton"));
  EXPECT_EQ(ReadCombCount(settings.combSetting), 100u);
  EXPECT_EQ(EntryOfKey(), (KeyAssignment{kKeyA, TypeCombination, 99}));
}

TEST_F(SingleCombTest, PaintsItsTextsAndTheChoiceOfTheActiveHalf) {
  StoreThree();
  SetEntry(TypeSingleKey, kKeyD);
  auto dialog = Open();
  CDlgSingleComb& page = PageOf(*dialog);
  namespace geo = skin::single_comb_page;
  const QColor choice(235, 85, 19);
  QImage shown = testing::Grab(page);
  for (const skin::Rect& rect : {geo::kInputKeyText, geo::kListCaption, geo::kComboCaption}) {
    EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(rect), QColor(88, 99, 105), 30));
  }
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kSingleText), choice, 40));
  EXPECT_FALSE(testing::HasPixelNear(shown, ToQRect(geo::kComboText), choice, 40));

  Click(Child<CGDIBitmapBtn>(page, "comboModeButton"));
  ClickLine(Child<CListBoxEx>(page, "combinationList"), 0);
  shown = testing::Grab(page);
  EXPECT_FALSE(testing::HasPixelNear(shown, ToQRect(geo::kSingleText), choice, 40));
  EXPECT_TRUE(testing::HasPixelNear(shown, ToQRect(geo::kComboText), choice, 40));
}

}  // namespace
}  // namespace j6
