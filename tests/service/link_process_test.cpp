// The links between the programs when one end fails, with the real j6-keyboard, zokeyd and J6_Setting:
// the driver host killed and started again, or stopped; a keyboard that never answers; clients that
// trickle bytes to hold the servers' connections; a partner window whose process hangs; a service
// killed outright. In each the service keeps answering and the keyboard gets its settings once the
// failing end is back.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings_store.h"
#include "expected_apply.h"
#include "full_setup.h"
#include "platform/devio/device_io.h"
#include "platform/registry/sqlite_registry.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/usb/wire.h"
#include "service/task_messages.h"
#include "service/usb_driver.h"
#include "tests/support/await.h"
#include "tests/support/rig.h"
#include "text/language_strings.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::AppliedTables;
using testing::ExpectedApply;
using testing::KeyboardHolds;

// The longest a request to the keyboard may hold the service: the driver's 3 s and a margin.
constexpr auto kRequestLimit = 4s;

// A send whose answer is waited for at most limit: how long it took, or nothing when it took longer. A
// send still waiting is finished (and joined) by the returned future's end.
struct TimedSend {
  std::future<std::optional<int64_t>> answer;
  std::optional<std::chrono::milliseconds> took;
};

TimedSend SendWithin(WindowHandle window, uint32_t msg, uint64_t wParam, int64_t lParam,
                     std::chrono::milliseconds limit) {
  TimedSend send;
  const auto start = Clock::now();
  send.answer = std::async(std::launch::async, [=] { return TrySendMessage(window, msg, wParam, lParam); });
  if (send.answer.wait_for(limit) == std::future_status::ready) {
    send.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }
  return send;
}

// A connection by hand to a socket in the runtime directory; invalid when it cannot be made now.
int RawConnect(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Clients that each send one byte a second to a socket, as slowly as a request can be sent, and connect
// again whenever they are closed: they try to hold every connection a server has.
class Tricklers {
 public:
  Tricklers(fs::path path, size_t count, uint32_t magic) : m_path(std::move(path)), m_fds(count, -1) {
    for (int i = 0; i < 4; ++i) m_magic[i] = static_cast<uint8_t>(magic >> (8 * i));
    m_thread = std::thread([this] { Run(); });
  }
  // Until every client has had its turns at least this often.
  bool AwaitRounds(size_t rounds) {
    return test::PollUntil([&] { return m_rounds >= rounds; }, std::chrono::seconds(rounds + 10));
  }

  ~Tricklers() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_fds) {
      if (fd >= 0) ::close(fd);
    }
  }

 private:
  void Run() {
    for (size_t tick = 0; !m_stop; ++tick) {
      for (size_t i = 0; i < m_fds.size(); ++i) {
        // The start of a well-formed request, a byte at a time, so only its slowness is wrong.
        const uint8_t byte = m_magic[(tick + i) % 4];
        if (m_fds[i] >= 0 && ::send(m_fds[i], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) continue;
        if (m_fds[i] >= 0) ::close(m_fds[i]);
        m_fds[i] = RawConnect(m_path);
        if (m_fds[i] >= 0 && ::send(m_fds[i], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1) {
          ::close(m_fds[i]);
          m_fds[i] = -1;
        }
      }
      ++m_rounds;
      for (int i = 0; i < 20 && !m_stop; ++i) std::this_thread::sleep_for(50ms);
    }
  }

  fs::path m_path;
  std::vector<int> m_fds;
  uint8_t m_magic[4] = {};
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_rounds{0};
  std::thread m_thread;
};

class LinkProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::PrepareHeadlessSession(); }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    rig = std::make_unique<test::ServiceRig>(name, "LNK0001");
    EXPECT_EQ(LoadLanguageStrings(LanguageApp::kService, rig->ExeDir()).fault, "");
    ASSERT_EQ(LoadKeyLayout(layout, rig->ExeDir()).count, kKeyCount);
    settings = testing::FullSetup(layout);
  }

  void StoreSettings() {
    SqliteRegistry hive(SqliteRegistry::UserHivePath());
    ASSERT_TRUE(SaveAllSettings(hive, *settings));
  }

  bool KeyboardGetsTheSettings(std::chrono::seconds limit = 20s) {
    const AppliedTables expected = ExpectedApply(*settings, FactoryKeyTable());
    return test::PollUntil([&] { return KeyboardHolds(rig->KeyboardState(), expected); }, limit);
  }

  std::unique_ptr<test::ServiceRig> rig;
  KeyLayout layout{};
  std::unique_ptr<SettingsImage> settings;
};

TEST_F(LinkProcessTest, ADriverHostKilledOrEndedAndStartedAgainIsReconnectedWithoutAReplug) {
  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_TRUE(rig->StartAll()) << rig->Logs();
    const WindowHandle window = rig->ServiceWindow();
    StoreSettings();

    if (signal == SIGKILL) {
      rig->DriverHost().Kill();
    } else {
      rig->DriverHost().Stop();
    }
    rig->StartDriverHost();
    // The next apply finds the old link gone; the keyboard gets the settings once zokeyd serves again,
    // without another request and without the keyboard being plugged in again.
    EXPECT_EQ(SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress), 1);
    EXPECT_TRUE(KeyboardGetsTheSettings()) << rig->Logs();

    ASSERT_TRUE(rig->Service().Running());
    ASSERT_TRUE(TrySendMessage(window, kMsgRestoreFactory, 0, 0));
    ASSERT_TRUE(test::PollUntil([&] { return rig->KeyboardState().keyTable == FactoryKeyTable(); }, 30s));
  }
}

TEST_F(LinkProcessTest, AStoppedDriverHostHoldsTheServiceNoLongerThanItsLimitAndIsReconnectedWhenItGoesOn) {
  ASSERT_TRUE(rig->StartAll()) << rig->Logs();
  const WindowHandle window = rig->ServiceWindow();
  StoreSettings();
  ASSERT_TRUE(rig->DriverHost().Signal(SIGSTOP));

  // The apply that meets the stopped host gives up after one request's limit.
  TimedSend apply = SendWithin(window, kMsgApplySettings, 0, kApplyWithoutProgress, 15s);
  if (!apply.took) {
    rig->DriverHost().Signal(SIGCONT);  // lets the send that still waits end
    FAIL() << "the apply waited for the stopped driver host";
  }
  EXPECT_LT(*apply.took, kRequestLimit + 1s);
  // From then on the service answers at once while the host stays stopped.
  for (int i = 0; i < 5; ++i) {
    TimedSend send = SendWithin(window, kMsgApplySettings, 0, kApplyWithoutProgress, 10s);
    ASSERT_TRUE(send.took);
    EXPECT_LT(*send.took, 1s) << i;
    std::this_thread::sleep_for(200ms);  // across several of the service's retries
  }
  EXPECT_FALSE(KeyboardGetsTheSettings(0s));

  ASSERT_TRUE(rig->DriverHost().Signal(SIGCONT));
  EXPECT_TRUE(KeyboardGetsTheSettings()) << rig->Logs();
}

TEST_F(LinkProcessTest, AKeyboardThatNeverAnswersCostsAnApplyABoundedTime) {
  rig->StartKeyboard({"--never-answer"});
  rig->StartDriverHost();
  rig->StartService();
  const WindowHandle window = rig->ServiceWindow(30s);
  ASSERT_NE(window, 0u);
  StoreSettings();
  for (int i = 0; i < 2; ++i) {
    TimedSend apply = SendWithin(window, kMsgApplySettings, 0, kApplyWithoutProgress, 30s);
    if (!apply.took) {
      rig->Keyboard().Kill();  // lets the send that still waits end
      FAIL() << "the apply waited for every request in turn";
    }
    // At most one request waits for the silent keyboard, however many the apply has.
    EXPECT_LT(*apply.took, kRequestLimit + 2s) << i;
    EXPECT_EQ(apply.answer.get(), 1);
  }
  EXPECT_EQ(FindWindow(kTaskWindowTitle), window);
}

TEST_F(LinkProcessTest, ClientsThatTrickleBytesDoNotKeepACorrectClientFromBeingServed) {
  ASSERT_TRUE(rig->StartAll()) << rig->Logs();
  const WindowHandle window = rig->ServiceWindow();
  const fs::path runtime = RuntimeDirPath();
  Tricklers onService(runtime / "win" / std::to_string(rig->Service().Pid()), 40, 0x4D57364A);
  Tricklers onDriverHost(runtime / "zokey", 40, 0x594B4F5A);
  ASSERT_TRUE(onService.AwaitRounds(3));  // they have taken the connections there are
  ASSERT_TRUE(onDriverHost.AwaitRounds(3));

  const auto opener = devio::CreateDeviceOpener();
  int windowsFound = 0;
  int tablesRead = 0;
  for (int i = 0; i < 25; ++i) {
    if (FindWindow(kTaskWindowTitle) == window) ++windowsFound;
    CUSBDriver link(*opener);
    KeyTable table{};
    if (link.OpenDevice() && link.ReadKeyTable(table) == KeyTableRead::kRead) ++tablesRead;
    std::this_thread::sleep_for(100ms);  // the probes spread over the time the tricklers hold on
  }
  EXPECT_EQ(windowsFound, 25);
  EXPECT_EQ(tablesRead, 25);
  EXPECT_TRUE(rig->AwaitServiceLinked(30s)) << rig->Logs();
}

// Connections held open to the emulator (all it takes) while zokeyd starts make the keyboard's stack
// fail to start; zokeyd tries it again, and it starts once the connections are let go.
TEST_F(LinkProcessTest, AKeyboardStackThatFailedToStartIsTriedAgain) {
  rig->StartKeyboard();
  const fs::path socket = RuntimeDirPath() / "usb" / usb::wire::SocketFileName("LNK0001");
  ASSERT_TRUE(test::PollUntil([&] { return fs::exists(socket); }, 30s));
  // As many as the emulator takes, and more, as fast as it accepts them.
  std::vector<int> held;
  ASSERT_TRUE(test::PollUntil(
      [&] {
        const int fd = RawConnect(socket);
        if (fd >= 0) held.push_back(fd);
        return held.size() > 64 && rig->Keyboard().Log().find("too many connections") != std::string::npos;
      },
      20s));
  rig->StartDriverHost();
  EXPECT_TRUE(test::PollUntil(
      [&] { return rig->DriverHost().Log().find("failed to start") != std::string::npos; }, 20s))
      << rig->Logs();
  for (int fd : held) ::close(fd);

  const auto opener = devio::CreateDeviceOpener();
  EXPECT_TRUE(test::PollUntil(
      [&] {
        CUSBDriver link(*opener);
        KeyTable table{};
        return link.OpenDevice() && link.ReadKeyTable(table) == KeyTableRead::kRead;
      },
      30s))
      << rig->Logs();
}

TEST_F(LinkProcessTest, APartnerWindowWhoseProcessHangsDoesNotHoldAnApply) {
  ASSERT_TRUE(rig->StartAll()) << rig->Logs();
  const WindowHandle window = rig->ServiceWindow();
  // No macro is stored, so the eleven keys given macros are reset, and each reset is posted to the
  // partner window.
  WriteMacroCount(settings->macroSetting, 0);
  StoreSettings();
  auto applyTook = [&] {
    const auto start = Clock::now();
    EXPECT_EQ(SendMessage(window, kMsgApplySettings, 0, kApplyWithoutProgress), 1);
    return Clock::now() - start;
  };
  const auto alone = applyTook();

  // The partner's process lives, and its socket takes connections, but nothing there ever reads them.
  test::Child hanging("/bin/sleep", {"600"}, test::Sandbox() / "hanging.log");
  const fs::path partnerSocket = RuntimeDirPath() / "win" / std::to_string(hanging.Pid());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  partnerSocket.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 64), 0);
  const WindowHandle partner = (static_cast<WindowHandle>(hanging.Pid()) << 32) | 1;
  ASSERT_TRUE(TrySendMessage(window, kMsgRegisterConfigWindow, partner, 0));

  const auto withPartner = applyTook();
  // A post that waited for the stuck reader would add seconds per reset key (eleven here); the margin
  // only leaves room for a loaded machine.
  EXPECT_LT(withPartner, alone + 4s) << "alone "
                                     << std::chrono::duration_cast<std::chrono::milliseconds>(alone).count()
                                     << " ms";
  ::close(listener);
  fs::remove(partnerSocket);
}

TEST_F(LinkProcessTest, AServiceStartedAfterOneWasKilledRemovesTheSocketItLeft) {
  rig->StartService();
  ASSERT_NE(rig->ServiceWindow(), 0u);
  const fs::path folder = RuntimeDirPath() / "win";
  const fs::path killedSocket = folder / std::to_string(rig->Service().Pid());
  ASSERT_TRUE(fs::exists(killedSocket));
  rig->Service().Kill();
  ASSERT_TRUE(fs::exists(killedSocket));  // nobody removed it

  // Nothing here looks for windows (a find would remove the socket itself): the new service does.
  rig->StartService();
  const fs::path newSocket = folder / std::to_string(rig->Service().Pid());
  ASSERT_TRUE(test::PollUntil([&] { return fs::exists(newSocket); }, 30s)) << rig->Service().Log();
  EXPECT_TRUE(test::PollUntil([&] { return !fs::exists(killedSocket); }, 30s));
}

}  // namespace
}  // namespace j6
