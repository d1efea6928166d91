// The system's programs on the libusb path: zokeyd (serving real keyboards), J6_Setting and j6ctl work a
// keyboard that umockdev emulates as a USB device, through stalls, time-outs, short answers, an unplug
// during a transfer, a client killed during its request, and a device node this user may not open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulator/keyboard_state.h"
#include "platform/registry/sqlite_registry.h"
#include "tests/support/await.h"
#include "tests/support/rig.h"
#include "tests/support/umockdev_keyboard.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BinDir;
using test::Child;
using test::ChildExtras;
using test::PollUntil;
using test::Sandbox;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUnavailable = 4;

// Each program under test opens a different number of descriptors before it starts, so the udev sockets
// umockdev gives them, named after their descriptor numbers, never collide.
constexpr int kZokeydSpare = 0;
constexpr int kServiceSpare = 24;
constexpr int kCtlSpare = 48;

struct CtlRun {
  int code = -1;
  std::string out;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class LibusbProcessTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::PrepareHeadlessSession(); }

  void SetUp() override {
    if (!test::UmockdevMissing().empty()) GTEST_SKIP() << test::UmockdevMissing();
    m_name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove(SqliteRegistry::UserHivePath());
    m_bed = std::make_unique<test::UmockdevBed>();
    m_keyboard = std::make_unique<test::UmockdevKeyboard>(*m_bed, "UMOCK01");
  }

  void TearDown() override {
    if (HasFailure()) {
      for (Child* child : {m_service.get(), m_driverHost.get()}) {
        if (child != nullptr) std::cerr << "--- log:\n" << child->Log();
      }
    }
    m_service.reset();
    m_driverHost.reset();
    m_keyboard.reset();
    m_bed.reset();
  }

  std::vector<std::string> Environment() const { return {test::PreloadEnvironment()}; }

  void StartDriverHost(bool asUser = false) {
    m_driverHost = std::make_unique<Child>(BinDir() / "zokeyd", std::vector<std::string>{},
                                           Sandbox() / (m_name + "-zokeyd.log"), Environment(), -1,
                                           ChildExtras{kZokeydSpare, asUser});
  }
  void StartService(bool asUser = false) {
    m_service = std::make_unique<Child>(BinDir() / "J6_Setting", std::vector<std::string>{},
                                        Sandbox() / (m_name + "-service.log"), Environment(), -1,
                                        ChildExtras{kServiceSpare, asUser});
  }

  // j6ctl to its end; asUser: subject to the device node's permissions, as a user is.
  CtlRun Ctl(std::vector<std::string> arguments, bool asUser = false) {
    static int runs = 0;
    Child ctl(BinDir() / "j6ctl", std::move(arguments),
              Sandbox() / ("j6ctl-" + std::to_string(++runs) + ".log"), Environment(), -1,
              ChildExtras{kCtlSpare, asUser});
    CtlRun run;
    run.code = ctl.WaitExit(60s).value_or(-1);
    run.out = ctl.Log();
    return run;
  }
  std::unique_ptr<Child> StartCtl(std::vector<std::string> arguments) {
    return std::make_unique<Child>(BinDir() / "j6ctl", std::move(arguments), Sandbox() / "j6ctl-async.log",
                                   Environment(), -1, ChildExtras{kCtlSpare, false});
  }

  // The keyboard plugged in, zokeyd serving it and J6_Setting linked to it.
  void StartSystem() {
    m_keyboard->Plug();
    StartDriverHost();
    StartService();
    ASSERT_TRUE(PollUntil([&] { return Ctl({"keys"}).code == kExitOk; })) << m_driverHost->Log();
    ASSERT_TRUE(PollUntil([&] { return Ctl({"status"}).code == kExitOk; })) << Ctl({"status"}).out;
    // The service's own link is up once an apply it makes reaches the keyboard.
    ASSERT_TRUE(PollUntil([&] {
      return Ctl({"rate", "2"}).code == kExitOk && m_keyboard->State().rateCode == 2;
    })) << m_service->Log();
  }

  std::string m_name;
  std::unique_ptr<test::UmockdevBed> m_bed;
  std::unique_ptr<test::UmockdevKeyboard> m_keyboard;
  std::unique_ptr<Child> m_driverHost;
  std::unique_ptr<Child> m_service;
};

TEST_F(LibusbProcessTest, TheSystemWorksARealKeyboardThroughLibusb) {
  ASSERT_NO_FATAL_FAILURE(StartSystem());
  CtlRun status = Ctl({"status"});
  EXPECT_TRUE(Contains(status.out, "keyboard:      attached (UMOCK01)")) << status.out;
  EXPECT_TRUE(Contains(status.out, "zokeyd:        running")) << status.out;

  // Read, then apply a macro and a combination, checked by reading back.
  CtlRun keys = Ctl({"keys"});
  ASSERT_EQ(keys.code, kExitOk) << keys.out;
  EXPECT_TRUE(Contains(keys.out, "report rate 500 Hz")) << keys.out;
  const fs::path file = Sandbox() / "settings.json";
  ASSERT_EQ(Ctl({"dump", file.string()}).code, kExitOk);
  std::string text;
  {
    std::ifstream in(file);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t macros = text.find("\"macros\": []");
  ASSERT_NE(macros, std::string::npos) << text;
  text.replace(
      macros, 12,
      "\"macros\": [{\"name\": \"hi\", \"loops\": 1, \"loopEnabled\": false, \"delaysRecorded\": true, "
      "\"events\": [[\"H\", \"down\", 100], [\"H\", \"up\", 50]]}]");
  std::ofstream(file) << text;
  ASSERT_EQ(Ctl({"load", file.string(), "--no-apply"}).code, kExitOk);
  ASSERT_EQ(Ctl({"set", "Q", "macro:1", "--no-apply"}).code, kExitOk);
  ASSERT_EQ(Ctl({"set", "C", "base:copy", "--no-apply"}).code, kExitOk);
  const emulator::KeyboardState before = m_keyboard->State();
  CtlRun apply = Ctl({"apply", "--verify"});
  EXPECT_EQ(apply.code, kExitOk) << apply.out << m_service->Log();
  EXPECT_TRUE(Contains(apply.out, "applied and verified")) << apply.out;
  const emulator::KeyboardState applied = m_keyboard->State();
  EXPECT_NE(applied.keyTable, before.keyTable);
  EXPECT_NE(applied.macros, before.macros);
  EXPECT_NE(applied.combinations, before.combinations);
  keys = Ctl({"keys"});
  EXPECT_TRUE(Contains(keys.out, "combination 1: Left Control (0xE0) + C (0x06)")) << keys.out;

  EXPECT_EQ(Ctl({"rate", "8"}).code, kExitOk);
  EXPECT_EQ(m_keyboard->State().rateCode, 8);
  EXPECT_EQ(Ctl({"restore"}).code, kExitOk);
  EXPECT_EQ(m_keyboard->State().keyTable, emulator::FactoryState().keyTable);

  // A stall and an answer cut short are failures, never a table.
  m_keyboard->SetStall(true);
  keys = Ctl({"keys"});
  EXPECT_EQ(keys.code, kExitFailed) << keys.out;
  m_keyboard->SetStall(false);
  m_keyboard->SetShortBy(8);
  keys = Ctl({"keys"});
  EXPECT_EQ(keys.code, kExitFailed) << keys.out;
  EXPECT_TRUE(Contains(keys.out, "the key table cannot be read")) << keys.out;
  m_keyboard->SetShortBy(0);

  // No answer: the driver gives up after its time-out, the bus's transfer with it, and the next request
  // is served.
  m_keyboard->SetHang(true);
  keys = Ctl({"keys"});
  EXPECT_EQ(keys.code, kExitFailed) << keys.out;
  EXPECT_TRUE(PollUntil([&] { return m_keyboard->Pending() == 0; }));
  EXPECT_FALSE(Contains(m_driverHost->Log(), "went away")) << m_driverHost->Log();
  m_keyboard->SetHang(false);
  EXPECT_EQ(Ctl({"keys"}).code, kExitOk);

  // A client killed during its request: zokeyd cancels the transfer rather than waiting it out.
  m_keyboard->SetHang(true);
  {
    auto killed = StartCtl({"keys"});
    ASSERT_TRUE(PollUntil([&] { return m_keyboard->Pending() == 1; }));
    killed->Kill();
  }
  EXPECT_TRUE(PollUntil([&] { return m_keyboard->Pending() == 0; }));
  EXPECT_TRUE(Contains(m_driverHost->Log(), "went away during its request")) << m_driverHost->Log();
  m_keyboard->SetHang(false);
  EXPECT_EQ(Ctl({"keys"}).code, kExitOk);

  // Unplugged during a transfer: the request fails at once, the keyboard is gone; plugged in again, it
  // works again.
  m_keyboard->SetHang(true);
  {
    auto waiting = StartCtl({"keys"});
    ASSERT_TRUE(PollUntil([&] { return m_keyboard->Pending() == 1; }));
    m_keyboard->Unplug();
    const auto code = waiting->WaitExit(20s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, kExitOk) << waiting->Log();
  }
  m_keyboard->SetHang(false);
  EXPECT_TRUE(PollUntil([&] { return Contains(Ctl({"status"}).out, "keyboard:      not attached"); }));
  m_keyboard->Plug();
  EXPECT_TRUE(PollUntil([&] { return Ctl({"keys"}).code == kExitOk; })) << m_driverHost->Log();
  EXPECT_TRUE(PollUntil([&] {
    return Ctl({"rate", "1"}).code == kExitOk && m_keyboard->State().rateCode == 1;
  })) << m_service->Log();
}

// The device node opens for nobody but root, as without the udev rule or away from the seat, and
// zokeyd and j6ctl run as a user would.
TEST_F(LibusbProcessTest, AKeyboardThisUserMayNotOpenIsReportedSoAndTakenOnceItMay) {
  m_keyboard->Plug();
  m_keyboard->DenyAccess(true);
  StartDriverHost(/*asUser=*/true);
  StartService(/*asUser=*/true);
  ASSERT_TRUE(PollUntil([&] { return Contains(m_driverHost->Log(), "permission denied"); }));

  CtlRun status = Ctl({"status"}, true);
  EXPECT_EQ(status.code, kExitUnavailable) << status.out;
  EXPECT_TRUE(Contains(status.out, "but this user may not open it")) << status.out;
  EXPECT_TRUE(Contains(status.out, "udev rule")) << status.out;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"keys"}, {"apply"}, {"rate", "2"}, {"restore"}}) {
    CtlRun run = Ctl(command, true);
    EXPECT_EQ(run.code, kExitUnavailable) << command[0] << ": " << run.out;
    EXPECT_TRUE(Contains(run.out, "this user may not open it")) << command[0] << ": " << run.out;
    EXPECT_FALSE(Contains(run.out, "applied") || Contains(run.out, "sent")) << run.out;
  }
  EXPECT_EQ(m_keyboard->Requests(), 0);

  // Logged once, however often it is tried; then the rule arrives and udev announces the change.
  std::this_thread::sleep_for(1500ms);  // past the first try again on the timer
  EXPECT_EQ(Occurrences(m_driverHost->Log(), "permission denied"), 1u) << m_driverHost->Log();
  m_keyboard->DenyAccess(false);
  m_keyboard->AnnounceChange();
  EXPECT_TRUE(PollUntil([&] { return Contains(m_driverHost->Log(), "device node changed"); }))
      << m_driverHost->Log();
  EXPECT_TRUE(PollUntil([&] { return Ctl({"keys"}, true).code == kExitOk; })) << m_driverHost->Log();
  EXPECT_EQ(Ctl({"status"}, true).code, kExitOk);
  EXPECT_EQ(Occurrences(m_driverHost->Log(), "permission denied"), 1u) << m_driverHost->Log();
}

}  // namespace
}  // namespace j6
