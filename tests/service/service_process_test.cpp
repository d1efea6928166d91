// J6_Setting as a program among the others: one instance per session, the stored settings applied to
// the emulated keyboard through zokeyd, the driver host or the keyboard coming and going, and the
// profile switch when a bound program comes to the front of a real X desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bound_profile.h"
#include "core/settings_store.h"
#include "expected_apply.h"
#include "full_setup.h"
#include "platform/process/user_dirs.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/win/message_window.h"
#include "service/task_messages.h"
#include "tests/support/config_window.h"
#include "tests/support/rig.h"
#include "tests/support/service_test_support.h"
#include "text/language_strings.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppliedTables;
using testing::ExpectedApply;
using testing::PumpFor;
using testing::PumpUntil;

class ServiceProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::TestApplication();
    test::PrepareHeadlessSession();  // only the desktop test gives the service a display, its own
  }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    rig = std::make_unique<test::ServiceRig>(name, "SVC0001");
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kService, rig->ExeDir()).fault, "");
    ASSERT_EQ(LoadKeyLayout(layout, rig->ExeDir()).count, kKeyCount);
    fs::remove_all(UserDataDir());  // the profiles of an earlier test
  }

  static bool Holds(const emulator::KeyboardState& state, const AppliedTables& expected) {
    return testing::KeyboardHolds(state, expected);
  }

  void StoreSettings(const SettingsImage& image) {
    SqliteRegistry hive(SqliteRegistry::UserHivePath());
    ASSERT_TRUE(SaveAllSettings(hive, image));
  }

  // Asks for an apply without progress until the keyboard holds the expected tables (the link may
  // still be on its way up); whether it came to hold them.
  bool ApplyUntilHeld(WindowHandle service, const AppliedTables& expected) {
    return PumpUntil(
        [&] {
          if (SendMessage(service, kMsgApplySettings, 0, kApplyWithoutProgress) != 1) return false;
          return Holds(rig->KeyboardState(), expected);
        },
        20s);
  }

  std::unique_ptr<test::ServiceRig> rig;
  KeyLayout layout{};
};

TEST_F(ServiceProcessTest, ASecondInstanceEndsAtOnceAndTheEndOfTheSessionClosesTheConfiguration) {
  test::Child& first = rig->StartService();
  const WindowHandle window = rig->ServiceWindow();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(WindowProcessId(window), first.Pid());

  auto second = std::make_unique<test::Child>(rig->ExeDir() + "J6_Setting", std::vector<std::string>{},
                                              test::Sandbox() / "second-service.log");
  const auto secondExit = second->WaitExit(30s);
  ASSERT_TRUE(secondExit) << "the second instance kept running";
  EXPECT_EQ(*secondExit, 0);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(FindWindow(kTaskWindowTitle), window);

  test::ConfigWindow config{u"5570K_Process_Test_Config"};
  ASSERT_TRUE(TrySendMessage(window, kMsgRegisterConfigWindow, config.window.Handle(), 0));
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_TRUE(PumpUntil([&] { return config.LParamOf(kWmClose).has_value(); }));
  EXPECT_EQ(FindWindow(kTaskWindowTitle), 0u);
}

TEST_F(ServiceProcessTest, StoredSettingsReachTheEmulatedKeyboardThroughTheDriverHost) {
  ASSERT_TRUE(rig->StartAll()) << rig->Service().Log();
  const WindowHandle window = rig->ServiceWindow();
  ASSERT_NE(window, 0u);

  const auto settings = testing::FullSetup(layout);
  StoreSettings(*settings);
  EXPECT_EQ(SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  const AppliedTables expected = ExpectedApply(*settings, FactoryKeyTable());
  const emulator::KeyboardState state = rig->KeyboardState();
  EXPECT_EQ(state.keyTable, expected.keyTable);
  ASSERT_EQ(expected.combinations.size(), 8u);
  for (const auto& [number, block] : expected.combinations) {
    EXPECT_EQ(state.combinations[static_cast<size_t>(number - 1)], block) << "combination " << number;
    EXPECT_NE(block, CombinationBlock{}) << number;  // all eight in use
  }
  ASSERT_EQ(expected.macros.size(), 11u);
  for (const auto& [number, block] : expected.macros) {
    EXPECT_EQ(state.macros[static_cast<size_t>(number)], block) << "macro " << number;
  }

  // With progress the window "J6_Progressbar" stands for the whole apply, which the configuration
  // application looks for before it asks for another.
  ASSERT_TRUE(TrySendMessage(window, kMsgRestoreFactory, 0, 0));
  ASSERT_TRUE(PostMessage(window, kMsgApplySettings, 0, 0));
  EXPECT_TRUE(PumpUntil([] { return FindWindow(kProgressWindowTitle) != 0; }, 30s));
  EXPECT_TRUE(PumpUntil([] { return FindWindow(kProgressWindowTitle) == 0; }, 30s));
  EXPECT_TRUE(Holds(rig->KeyboardState(), expected));

  // The report rate and the factory state go the same way.
  ASSERT_TRUE(TrySendMessage(window, kMsgSetRate, 2, 0));
  ASSERT_TRUE(TrySendMessage(window, kMsgSetRate, 4, 0));
  EXPECT_EQ(rig->KeyboardState().rateCode, 2);
  ASSERT_TRUE(TrySendMessage(window, kMsgRestoreFactory, 0, 0));
  EXPECT_EQ(rig->KeyboardState().keyTable, FactoryKeyTable());
}

TEST_F(ServiceProcessTest, ADriverHostThatComesUpLaterIsFoundByTheRetry) {
  rig->StartKeyboard();
  rig->StartService();
  const WindowHandle window = rig->ServiceWindow();
  ASSERT_NE(window, 0u);
  PumpFor(300ms);  // the service tries, and fails, before the driver host is there
  rig->StartDriverHost();

  const auto settings = testing::FullSetup(layout);
  StoreSettings(*settings);
  EXPECT_TRUE(ApplyUntilHeld(window, ExpectedApply(*settings, FactoryKeyTable())));
}

// The apply the unplug cut short is made again when the keyboard comes back, with no request for it.
TEST_F(ServiceProcessTest, AKeyboardUnpluggedDuringAnApplyIsReconnectedAndGetsTheApplyOnItsNextArrival) {
  ASSERT_TRUE(rig->StartAll()) << rig->Service().Log();
  const WindowHandle window = rig->ServiceWindow();
  rig->StartKeyboard({"--unplug-after", "30"});  // the same keyboard, counting from now
  ASSERT_TRUE(rig->AwaitServiceLinked());
  const auto settings = testing::FullSetup(layout);
  StoreSettings(*settings);

  EXPECT_EQ(SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  ASSERT_TRUE(rig->Keyboard().WaitExit(30s)) << "the keyboard did not unplug itself";
  EXPECT_TRUE(rig->Service().Running());
  const KeyTable left = rig->KeyboardState().keyTable;
  EXPECT_FALSE(Holds(rig->KeyboardState(), ExpectedApply(*settings, left)));

  rig->StartKeyboard();
  EXPECT_TRUE(PumpUntil([&] { return Holds(rig->KeyboardState(), ExpectedApply(*settings, left)); }, 20s))
      << rig->Service().Log();
}

TEST_F(ServiceProcessTest, ABoundProgramComingToTheFrontSwitchesTheProfile) {
  std::string reason;
  const auto desktop = test::XDesktop::Start(&reason, "640x480x24");
  if (!desktop) GTEST_SKIP() << reason;

  // Profile 2 is bound to the client, named in other letter case than its executable.
  const std::string title = Utf16ToUtf8(LangText(LangKey::str_profile_title));
  std::error_code ec;
  ASSERT_TRUE(testing::WriteBoundProfile(layout, title + " 2", u"/usr/games/J6-Bound-Client", ec))
      << ec.message();

  rig->StartKeyboard();
  rig->StartDriverHost();
  rig->StartService({"DISPLAY=" + desktop->Display()});
  ASSERT_TRUE(rig->AwaitServiceLinked()) << rig->Service().Log();
  const WindowHandle window = rig->ServiceWindow();
  ASSERT_NE(window, 0u);
  test::ConfigWindow config{u"5570K_Process_Test_Config"};
  ASSERT_TRUE(TrySendMessage(window, kMsgRegisterConfigWindow, config.window.Handle(), 0));
  PumpFor(1200ms);
  EXPECT_FALSE(config.LParamOf(kMsgProfileSwitched)) << "switched before the program came to the front";

  test::Child client(test::BinDir() / "j6-bound-client", {}, test::Sandbox() / "bound-client.log",
                     {"DISPLAY=" + desktop->Display()});
  ASSERT_TRUE(PumpUntil([&] { return config.LParamOf(kMsgProfileSwitched).has_value(); }, 30s));
  EXPECT_EQ(*config.LParamOf(kMsgProfileSwitched), 1);
  const auto settings = testing::FullSetup(layout);  // what the profile holds
  const AppliedTables expected = ExpectedApply(*settings, FactoryKeyTable());
  EXPECT_TRUE(PumpUntil([&] { return Holds(rig->KeyboardState(), expected); }, 30s));

  SqliteRegistry hive(SqliteRegistry::UserHivePath());
  auto stored = std::make_unique<SettingsImage>();
  ASSERT_TRUE(ReloadSettings(hive, *stored));
  EXPECT_EQ(stored->proSettingSel, 1u);
  EXPECT_EQ(stored->keySetting, settings->keySetting);
}

}  // namespace
}  // namespace j6
