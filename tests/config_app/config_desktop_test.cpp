// J6_Config as the user meets it: the real program on a private X desktop, beside the real service, driver
// host and emulated keyboard, driven by clicks and keys through the X server. What it writes is read back
// from the hive and from the keyboard's own state. Skipped, with the reason, where Xvfb or evilwm cannot run.
#include <linux/input-event-codes.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/controls/skin_geometry.h"
#include "config/setting/dlg_setting.h"
#include "core/key_layout.h"
#include "core/profile_file.h"
#include "core/profile_paths.h"
#include "core/settings_store.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/win/program_messages.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/rig.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PumpUntil;

using Bytes = std::vector<uint8_t>;

// The table's entries by key code, whatever their order in the record.
std::vector<std::pair<uint32_t, KeyAssignment>> EntriesByCode(const KeySettingBytes& table) {
  std::vector<std::pair<uint32_t, KeyAssignment>> entries;
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment entry = ReadKeyAssignment(table, i);
    entries.emplace_back(entry.keyCode, entry);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return entries;
}

Bytes WordOf(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// Every value written to the hive from its creation on, in order, whichever process wrote it: triggers in
// the hive itself copy each write into a table of the test's own.
class HiveWriteLog {
 public:
  HiveWriteLog() {
    sqlite3_open(SqliteRegistry::UserHivePath().c_str(), &m_db);
    sqlite3_busy_timeout(m_db, 5000);
    Execute(
        "CREATE TABLE IF NOT EXISTS test_writes(seq INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, data BLOB);"
        "DELETE FROM test_writes;"
        "CREATE TRIGGER IF NOT EXISTS test_insert AFTER INSERT ON reg_values BEGIN"
        "  INSERT INTO test_writes(name, data) VALUES(NEW.name, NEW.data); END;"
        "CREATE TRIGGER IF NOT EXISTS test_update AFTER UPDATE ON reg_values BEGIN"
        "  INSERT INTO test_writes(name, data) VALUES(NEW.name, NEW.data); END;");
  }
  ~HiveWriteLog() { sqlite3_close(m_db); }
  HiveWriteLog(const HiveWriteLog&) = delete;
  HiveWriteLog& operator=(const HiveWriteLog&) = delete;

  bool Ready() const { return m_ready; }

  // The data written to the value, oldest first.
  std::vector<Bytes> Writes(std::string_view name) const {
    std::vector<Bytes> writes;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT data FROM test_writes WHERE name = ?1 COLLATE NOCASE ORDER BY seq", -1,
                       &query, nullptr);
    sqlite3_bind_text(query, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW) {
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(query, 0));
      writes.emplace_back(data, data + sqlite3_column_bytes(query, 0));
    }
    sqlite3_finalize(query);
    return writes;
  }

  int Count() const {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM test_writes", -1, &query, nullptr);
    const int count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
    sqlite3_finalize(query);
    return count;
  }

 private:
  void Execute(const char* sql) { m_ready = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  sqlite3* m_db = nullptr;
  bool m_ready = false;
};

int CentreX(const skin::Rect& rect) {
  return (rect.left + rect.right) / 2;
}
int CentreY(const skin::Rect& rect) {
  return (rect.top + rect.bottom) / 2;
}

class ConfigDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::PrepareHeadlessSession();  // only J6_Config gets a display, the private one
  }

  // One desktop for the whole suite; the tests' windows are gone by the end of each test.
  static void TearDownTestSuite() {
    delete s_desktop;
    s_desktop = nullptr;
  }

  void SetUp() override {
    // A desktop that does not come up on a busy machine is tried again; a program that is missing is not.
    for (int attempt = 0; attempt < 3 && s_desktop == nullptr && s_reason.empty(); ++attempt) {
      std::string reason;
      s_desktop = test::XDesktop::Start(&reason).release();
      if (s_desktop == nullptr && (attempt == 2 || reason.find("not installed") != std::string::npos)) {
        s_reason = reason;
      }
    }
    if (s_desktop == nullptr) GTEST_SKIP() << s_reason;
    desktop = s_desktop;
    std::string reason;
    user = test::XUser::Connect(desktop->Display(), &reason);
    if (!user) GTEST_SKIP() << reason;
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    rig = std::make_unique<test::ServiceRig>(name, "E2E0001");
    fs::remove_all(UserDataDir());  // the profiles of an earlier test
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kConfig, rig->ExeDir()).fault, "");
    ASSERT_EQ(LoadKeyLayout(layout, rig->ExeDir()).count, kKeyCount);
  }

  // The system, then J6_Config with its main window on the screen.
  void StartConfig() {
    ASSERT_TRUE(rig->StartAll()) << rig->Logs();
    config = std::make_unique<test::Child>(
        test::BinDir() / "J6_Config", std::vector<std::string>{}, test::Sandbox() / (name + "-config.log"),
        std::vector<std::string>{"DISPLAY=" + desktop->Display(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="});
    const auto place = user->AwaitWindow(config->Pid(), Utf16ToUtf8(LangText(LangKey::str_title)));
    ASSERT_TRUE(place) << config->Log();
    main = *place;
    configWindow = FindWindow(LangText(LangKey::str_title));
    ASSERT_NE(configWindow, 0u);
    ASSERT_EQ(WindowProcessId(configWindow), config->Pid());
  }

  void ClickMain(const skin::Rect& rect) { user->Click(main, CentreX(rect), CentreY(rect)); }

  // Clicks the key on the keyboard picture; the key dialog it opens.
  std::optional<test::XUser::Place> OpenKeyDialog(uint8_t code) {
    const auto key =
        std::find_if(layout.begin(), layout.end(), [&](const tagButtonPos& k) { return k.code == code; });
    if (key == layout.end()) return std::nullopt;
    user->Click(main, (key->rect.left + key->rect.right) / 2, (key->rect.top + key->rect.bottom) / 2);
    return user->AwaitWindow(config->Pid(), Utf16ToUtf8(LangText(LangKey::str_buttonedit)));
  }

  // A control of the key dialog's page: a click at its centre, what it shows now, and a wait until that
  // changes, by which time the page has taken the click or key before it.
  void ClickOnPage(const test::XUser::Place& dialog, const skin::Rect& rect) {
    user->Click(dialog, skin::setting_dialog::kPageArea.left + CentreX(rect),
                skin::setting_dialog::kPageArea.top + CentreY(rect));
  }
  std::vector<uint8_t> PagePixels(const test::XUser::Place& dialog, const skin::Rect& rect) {
    const skin::Rect& page = skin::setting_dialog::kPageArea;
    return user->Pixels(dialog, page.left + rect.left, page.top + rect.top, page.left + rect.right,
                        page.top + rect.bottom);
  }
  bool PageChanged(const test::XUser::Place& dialog, const skin::Rect& rect,
                   const std::vector<uint8_t>& before) {
    const skin::Rect& page = skin::setting_dialog::kPageArea;
    return user->AwaitChange(dialog, page.left + rect.left, page.top + rect.top, page.left + rect.right,
                             page.top + rect.bottom, before);
  }

  // Starts a page's recording with its button. Keys reach the page through the hook's own connection to
  // the X server, which keeps no order with the window's clicks, so the first key waits until the page
  // shows that it has taken the button's release: pressed first, then recording (its caption changes).
  ::testing::AssertionResult StartRecording(const test::XUser::Place& dialog, const skin::Rect& button) {
    const auto idle = PagePixels(dialog, button);
    user->MouseDown(dialog, skin::setting_dialog::kPageArea.left + CentreX(button),
                    skin::setting_dialog::kPageArea.top + CentreY(button));
    if (!PageChanged(dialog, button, idle))
      return ::testing::AssertionFailure() << "the button was not pressed";
    const auto pressed = PagePixels(dialog, button);
    user->MouseUp();
    if (!PageChanged(dialog, button, pressed))
      return ::testing::AssertionFailure() << "the recording did not start";
    return ::testing::AssertionSuccess();
  }

  bool KeyDialogClosed() {
    return user->AwaitNoWindow(config->Pid(), Utf16ToUtf8(LangText(LangKey::str_buttonedit)));
  }

  static inline test::XDesktop* s_desktop = nullptr;
  static inline std::string s_reason;
  test::XDesktop* desktop = nullptr;
  std::unique_ptr<test::XUser> user;
  std::string name;
  std::unique_ptr<test::ServiceRig> rig;
  std::unique_ptr<test::Child> config;
  KeyLayout layout{};
  test::XUser::Place main;
  WindowHandle configWindow = 0;
};

TEST_F(ConfigDesktopTest, TheMainWindowIsANormalListedWindowAndTitlesAreTheUsersWords) {
  StartConfig();
  // What taskbars and task switchers go by: a normal window of its own, not a modal dialog of another.
  const std::vector<std::string> type = user->AtomNames(main.window, "_NET_WM_WINDOW_TYPE");
  EXPECT_NE(std::find(type.begin(), type.end(), "_NET_WM_WINDOW_TYPE_NORMAL"), type.end());
  EXPECT_EQ(std::find(type.begin(), type.end(), "_NET_WM_WINDOW_TYPE_DIALOG"), type.end());
  EXPECT_EQ(user->WindowNamed(main.window, "WM_TRANSIENT_FOR"), std::nullopt);
  for (const std::string& state : user->AtomNames(main.window, "_NET_WM_STATE")) {
    EXPECT_NE(state, "_NET_WM_STATE_MODAL");
    EXPECT_NE(state, "_NET_WM_STATE_SKIP_TASKBAR");
    EXPECT_NE(state, "_NET_WM_STATE_SKIP_PAGER");
  }

  // The windows other code finds on the bus by their class's name show the user's words on the desktop.
  const auto internal = [](const std::string& title) {
    return title.find("5570K") != std::string::npos || title.rfind("CDlg", 0) == 0 ||
           title.rfind("CComb", 0) == 0 || title == "J6_Config";
  };
  const auto dialog = OpenKeyDialog(0x1B);
  ASSERT_TRUE(dialog) << config->Log();
  ASSERT_NE(FindWindow(kSettingDialogTitle), 0u);
  EXPECT_EQ(user->WindowNamed(dialog->window, "WM_TRANSIENT_FOR"), main.window);
  std::vector<std::string> titles = user->WindowTitles(config->Pid());
  EXPECT_NE(std::find(titles.begin(), titles.end(), Utf16ToUtf8(LangText(LangKey::str_title))), titles.end());
  for (const std::string& title : titles) EXPECT_FALSE(internal(title)) << title;
  user->Click(*dialog, CentreX(skin::setting_dialog::kCancel), CentreY(skin::setting_dialog::kCancel));
  ASSERT_TRUE(KeyDialogClosed());

  ClickMain(skin::main_window::kRate);
  const auto rate = user->AwaitWindow(config->Pid(), Utf16ToUtf8(LangText(LangKey::str_rate_title)));
  ASSERT_TRUE(rate) << config->Log();
  EXPECT_NE(FindWindow(u"5570K_CDlgRate"), 0u);
  titles = user->WindowTitles(config->Pid());
  for (const std::string& title : titles) EXPECT_FALSE(internal(title)) << title;
  user->Click(*rate, CentreX(skin::confirm_dialog::kCancel), CentreY(skin::confirm_dialog::kCancel));
  EXPECT_TRUE(user->AwaitNoWindow(config->Pid(), Utf16ToUtf8(LangText(LangKey::str_rate_title))));
}

TEST_F(ConfigDesktopTest, ApplyIsIgnoredWhileTheServiceShowsItsProgress) {
  StartConfig();
  namespace mw = skin::main_window;
  ClickMain(mw::kApply);
  ASSERT_TRUE(PumpUntil([] { return FindWindow(kProgressWindowTitle) != 0; }, 20s)) << rig->Logs();

  HiveWriteLog log;
  ASSERT_TRUE(log.Ready());
  ClickMain(mw::kApply);
  // Clicks reach the window in order: once the key dialog of a later click is open, the second Apply has
  // been handled.
  const auto dialog = OpenKeyDialog(0x1B);
  ASSERT_TRUE(dialog) << config->Log();
  ASSERT_NE(FindWindow(kProgressWindowTitle), 0u) << "the apply ended before the window took the click";
  EXPECT_EQ(log.Count(), 0);
  user->Click(*dialog, CentreX(skin::setting_dialog::kCancel), CentreY(skin::setting_dialog::kCancel));
  ASSERT_TRUE(KeyDialogClosed());
  ASSERT_TRUE(PumpUntil([] { return FindWindow(kProgressWindowTitle) == 0; }, 30s));
  EXPECT_EQ(log.Count(), 0);

  // Once the progress has gone, Apply saves again, and the service shows the new apply.
  ClickMain(mw::kApply);
  EXPECT_TRUE(PumpUntil([&] { return log.Writes(kRateSettingName).size() == 1; }, 20s));
  EXPECT_TRUE(PumpUntil([] { return FindWindow(kProgressWindowTitle) != 0; }, 20s));
}

TEST_F(ConfigDesktopTest, TheServicesProfileSwitchReloadsTheWindowWithoutAWriteOfItsOwn) {
  // Profile 4 (slot 3) gives Caps Lock the letter A.
  const std::u16string title = LangText(LangKey::str_profile_title);
  auto profile = std::make_unique<tagProfileFile>();
  SetNameText(profile->name, title + u" 4");
  auto settings = std::make_unique<SettingsImage>();
  ResetSettingsToDefaults(layout, *settings);
  const auto caps =
      std::find_if(layout.begin(), layout.end(), [](const tagButtonPos& k) { return k.code == 0x14; });
  ASSERT_NE(caps, layout.end());
  WriteKeyAssignment(settings->keySetting, static_cast<int>(caps - layout.begin()),
                     {0x14, TypeSingleKey, 0x41});
  profile->keys = settings->keySetting;
  profile->macros = settings->macroSetting;
  profile->combinations = settings->combSetting;
  const ProfilePaths paths(UserDataDir(), title);
  fs::create_directories(UserDataDir() + "/Profile");
  std::error_code ec;
  ASSERT_TRUE(WriteProfileFile(Utf16ToUtf8(paths.DefaultFile(3)), *profile, ec)) << ec.message();

  StartConfig();
  const WindowHandle service = rig->ServiceWindow();
  ASSERT_NE(service, 0u);
  // The window told the service of itself when it started; told again, the order is certain.
  ASSERT_TRUE(TrySendMessage(service, kMsgRegisterConfigWindow, configWindow, 0));
  // The service's rate differs from the window's (8), so a save of the window shows in the hive.
  ASSERT_TRUE(TrySendMessage(service, kMsgSetRate, 2, 0));

  HiveWriteLog log;
  ASSERT_TRUE(log.Ready());
  ASSERT_EQ(SendMessage(service, kMsgSwitchProfile, 0, 3), 1) << rig->Logs();
  // The service posted the switch to the window before it answered. A reset of a key that has no
  // assignment, posted after it, is handled after it and makes the window save what it holds.
  ASSERT_TRUE(PostMessage(configWindow, kMsgAssignmentReset, service, 0x1B));
  ASSERT_TRUE(PumpUntil([&] { return log.Writes(kRateSettingName).size() >= 2; }, 20s)) << config->Log();

  // Two saves: the service's for the switch, then the window's for the reset; none of the window's own
  // for the switch.
  EXPECT_EQ(log.Writes(kRateSettingName), (std::vector<Bytes>{WordOf(2), WordOf(8)}));
  EXPECT_EQ(log.Writes(kProSettingSelName), (std::vector<Bytes>{WordOf(3), WordOf(3)}));
  // What the window saved is profile 4: it had followed the switch.
  SqliteRegistry hive(SqliteRegistry::UserHivePath());
  auto stored = std::make_unique<SettingsImage>();
  ASSERT_TRUE(ReloadSettings(hive, *stored));
  EXPECT_EQ(stored->rateSetting, 8u);
  EXPECT_EQ(stored->proSettingSel, 3u);
  EXPECT_EQ(EntriesByCode(stored->keySetting), EntriesByCode(settings->keySetting));
}

// The keyboard's key table entry at a matrix position.
Bytes Entry(const emulator::KeyboardState& state, int position) {
  const auto* entry = state.keyTable.data() + 4 * position;
  return {entry, entry + 4};
}

TEST_F(ConfigDesktopTest, AMediaAndAMouseFunctionChosenInTheKeyDialogReachTheKeyboard) {
  namespace sd = skin::setting_dialog;
  const int pageX = sd::kPageArea.left;
  const int pageY = sd::kPageArea.top;
  StartConfig();

  // Esc plays and pauses: the media page (fourth tab), its second button.
  auto dialog = OpenKeyDialog(0x1B);
  ASSERT_TRUE(dialog) << config->Log();
  user->Click(*dialog, CentreX(sd::kTabs[3]), CentreY(sd::kTabs[3]));
  const skin::Rect& play = skin::media_page::kButtons[1];
  user->Click(*dialog, pageX + CentreX(play), pageY + CentreY(play));
  user->Click(*dialog, CentreX(sd::kOk), CentreY(sd::kOk));
  ASSERT_TRUE(KeyDialogClosed());

  // Q gives the right mouse button: the mouse page (fifth tab), its second line.
  dialog = OpenKeyDialog(0x51);
  ASSERT_TRUE(dialog) << config->Log();
  user->Click(*dialog, CentreX(sd::kTabs[4]), CentreY(sd::kTabs[4]));
  constexpr int kLineHeight = 18;  // of the lists of the base and mouse pages
  const skin::Rect& list = skin::mouse_page::kList;
  const int lineY = pageY + list.top + kLineHeight + kLineHeight / 2;
  user->Click(*dialog, pageX + CentreX(list), lineY);
  // As a user does, OK only once the line shows as chosen (the selected line's background).
  ASSERT_TRUE(user->AwaitColour(*dialog, pageX + list.right - 3, lineY, 0x1A1212));
  user->Click(*dialog, CentreX(sd::kOk), CentreY(sd::kOk));
  ASSERT_TRUE(KeyDialogClosed());

  // Esc's place in the keyboard's matrix is 11, Q's is 8. Play/pause is consumer usage 0x00CD, high
  // byte first; the right mouse button is button code 2, without a double click.
  const Bytes playPause{0x04, 0x00, 0x00, 0xCD};
  const Bytes rightButton{0x02, 0x00, 0x02, 0x00};
  EXPECT_TRUE(PumpUntil(
      [&] {
        const emulator::KeyboardState state = rig->KeyboardState();
        return Entry(state, 11) == playPause && Entry(state, 8) == rightButton;
      },
      20s))
      << "Esc: " << ::testing::PrintToString(Entry(rig->KeyboardState(), 11))
      << ", Q: " << ::testing::PrintToString(Entry(rig->KeyboardState(), 8)) << "\n"
      << config->Log() << rig->Logs();
}

TEST_F(ConfigDesktopTest, ACombinationRecordedFromRealKeysReachesTheKeyboard) {
  namespace sd = skin::setting_dialog;
  namespace sc = skin::single_comb_page;
  StartConfig();

  // W sends Left Ctrl + Left Shift + A: the first page in combination mode, a new combination, its keys
  // pressed one after the other while the page records.
  const auto dialog = OpenKeyDialog(0x57);
  ASSERT_TRUE(dialog) << config->Log();
  user->Click(*dialog, CentreX(sd::kTabs[0]), CentreY(sd::kTabs[0]));
  auto before = PagePixels(*dialog, sc::kList);
  ClickOnPage(*dialog, sc::kComboMode);
  ClickOnPage(*dialog, sc::kNew);
  ASSERT_TRUE(PageChanged(*dialog, sc::kList, before)) << "no new combination";
  ASSERT_TRUE(StartRecording(*dialog, sc::kComboCapture));
  for (const uint8_t key : {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_A}) {
    before = PagePixels(*dialog, sc::kComboText);
    user->Press(key);
    ASSERT_TRUE(PageChanged(*dialog, sc::kComboText, before)) << "key " << int{key} << " was not recorded\n"
                                                              << config->Log();
    user->Release(key);
  }
  user->Click(*dialog, CentreX(sd::kOk), CentreY(sd::kOk));
  ASSERT_TRUE(KeyDialogClosed());

  // W's place in the matrix is 16: a combination entry naming its block, which holds the usages of Left
  // Ctrl, Left Shift and A.
  const CombinationBlock combination{0x00, 0xE0, 0x00, 0xE1, 0x00, 0x04, 0x00, 0x00};
  emulator::KeyboardState state;
  EXPECT_TRUE(PumpUntil(
      [&] {
        state = rig->KeyboardState();
        const Bytes w = Entry(state, 16);
        return w[0] == 0x23 && w[1] == 0 && w[2] >= 1 && w[2] <= kCombinationNumbers && w[3] == 8 &&
               state.combinations[static_cast<size_t>(w[2] - 1)] == combination;
      },
      20s))
      << "W: " << ::testing::PrintToString(Entry(state, 16)) << ", blocks "
      << ::testing::PrintToString(state.combinations) << "\n"
      << config->Log() << rig->Logs();
}

TEST_F(ConfigDesktopTest, AMacroRecordedFromRealKeysReachesTheKeyboard) {
  namespace sd = skin::setting_dialog;
  namespace mp = skin::macro_page;
  StartConfig();

  // E plays a macro: the second page, a new macro, A and B pressed and released while it records.
  const auto dialog = OpenKeyDialog(0x45);
  ASSERT_TRUE(dialog) << config->Log();
  user->Click(*dialog, CentreX(sd::kTabs[1]), CentreY(sd::kTabs[1]));
  auto before = PagePixels(*dialog, mp::kNameList);
  ClickOnPage(*dialog, mp::kNew);
  ASSERT_TRUE(PageChanged(*dialog, mp::kNameList, before)) << "no new macro";
  ASSERT_TRUE(StartRecording(*dialog, mp::kRecord));
  for (const uint8_t key : {KEY_A, KEY_B}) {
    before = PagePixels(*dialog, mp::kEventList);
    user->Press(key);
    ASSERT_TRUE(PageChanged(*dialog, mp::kEventList, before))
        << "the press of " << int{key} << " was not recorded\n"
        << config->Log();
    before = PagePixels(*dialog, mp::kEventList);
    user->Release(key);
    ASSERT_TRUE(PageChanged(*dialog, mp::kEventList, before))
        << "the release of " << int{key} << " was not recorded\n"
        << config->Log();
  }
  before = PagePixels(*dialog, mp::kRecord);
  ClickOnPage(*dialog, mp::kRecord);
  ASSERT_TRUE(PageChanged(*dialog, mp::kRecord, before)) << "the recording did not stop";
  user->Click(*dialog, CentreX(sd::kOk), CentreY(sd::kOk));
  ASSERT_TRUE(KeyDialogClosed());

  // E's place in the matrix is 24: macro number 1, whose block loops once and holds the usages of A and B
  // pressed and released (bit 7 of the first byte), without delays.
  MacroBlock macro{};
  const uint8_t recorded[] = {0x00, 0x01, 0x00, 0x04, 0x80, 0x04, 0x00, 0x05, 0x80, 0x05};
  std::copy(std::begin(recorded), std::end(recorded), macro.begin());
  const Bytes plays{0x53, 0x00, 0x01, 0xC0};
  emulator::KeyboardState state;
  EXPECT_TRUE(PumpUntil(
      [&] {
        state = rig->KeyboardState();
        return Entry(state, 24) == plays && state.macros[1] == macro;
      },
      20s))
      << "E: " << ::testing::PrintToString(Entry(state, 24)) << ", macro 1 begins "
      << ::testing::PrintToString(Bytes(state.macros[1].begin(), state.macros[1].begin() + 12)) << "\n"
      << config->Log() << rig->Logs();
}

}  // namespace
}  // namespace j6
