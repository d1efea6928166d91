// The j6-keyboard program as the rest of the system meets it: plugged in and out through platform/usb,
// its tables written and read with control transfers, kept across a restart in its state file, and its
// fault modes, as seen by a client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>

#include "core/device_tables.h"
#include "platform/usb/usb_bus.h"
#include "tests/support/doubles/manual_clock.h"

extern char** environ;

namespace j6 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using usb::UsbChange;

// Generous: the emulator is another process on a machine running every test at once.
constexpr auto kTimeout = 10s;

fs::path Sandbox() {
  const char* dir = std::getenv("J6_TEST_SANDBOX");
  return dir != nullptr ? fs::path(dir) : fs::temp_directory_path();
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run of the emulator program, with its output going to files.
class KeyboardProcess {
 public:
  explicit KeyboardProcess(std::vector<std::string> args, const std::string& name = "keyboard") {
    const char* binDir = std::getenv("J6_BIN_DIR");
    EXPECT_NE(binDir, nullptr) << "J6_BIN_DIR is not set";
    const std::string program = std::string(binDir != nullptr ? binDir : ".") + "/j6-keyboard";
    m_stdout = Sandbox() / (name + ".out");
    m_stderr = Sandbox() / (name + ".err");
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_stdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << program;
    if (rc != 0) m_pid = -1;
  }

  ~KeyboardProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
  }

  // Only while the program runs: kill(-1, ...) would signal every process this user may signal.
  void Signal(int signal) const {
    if (m_pid > 0) ::kill(m_pid, signal);
  }

  // The exit code, or -1 when it did not end normally within the time-out.
  int Wait(std::chrono::milliseconds timeout = 30s) {
    if (m_pid <= 0) return m_status;
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(10ms);
    }
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
  }

  std::string Stdout() const { return ReadText(m_stdout); }
  std::string Stderr() const { return ReadText(m_stderr); }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  fs::path m_stdout;
  fs::path m_stderr;
};

class Changes {
 public:
  usb::UsbChangeCallback Callback() {
    return [this](UsbChange change, const usb::UsbDeviceInfo& info) {
      std::lock_guard lock(m_mutex);
      m_changes.push_back({change, info.serial});
      m_changed.notify_all();
    };
  }

  // Waits for the given change of the given keyboard; other changes before it are dropped.
  bool WaitFor(UsbChange change, const std::string& serial, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock lock(m_mutex);
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      while (!m_changes.empty()) {
        const auto next = m_changes.front();
        m_changes.pop_front();
        if (next.first == change && next.second == serial) return true;
      }
      if (m_changed.wait_until(lock, end) == std::cv_status::timeout && m_changes.empty()) return false;
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::pair<UsbChange, std::string>> m_changes;
};

class EmulatorProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_state =
        Sandbox() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".state");
    fs::remove(m_state);
    m_watch = m_bus->Watch(m_changes.Callback(), false);
    ASSERT_TRUE(m_watch);
  }

  std::unique_ptr<usb::IUsbDevice> Open(const std::string& serial) {
    int error = 0;
    auto device = m_bus->Open(usb::UsbInterfaceName(serial), &error);
    EXPECT_TRUE(device) << "error " << error;
    return device;
  }

  // A keyboard plugged in and seen arriving.
  std::unique_ptr<KeyboardProcess> PlugIn(const std::string& serial, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--serial", serial, "--state", m_state.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto process = std::make_unique<KeyboardProcess>(args, serial);
    EXPECT_TRUE(m_changes.WaitFor(UsbChange::Arrival, serial)) << process->Stderr();
    return process;
  }

  std::unique_ptr<usb::IUsbBus> m_bus = usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
  Changes m_changes;
  std::unique_ptr<usb::IUsbWatch> m_watch;
  fs::path m_state;
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

int Out(usb::IUsbDevice& device, uint8_t request, uint16_t value, std::vector<uint8_t> data) {
  return device.ControlTransfer({0x40, request, value, 0, static_cast<uint16_t>(data.size())}, data.data(),
                                Deadline::After(kTimeout));
}

std::vector<uint8_t> In(usb::IUsbDevice& device, uint8_t request, uint16_t value, uint16_t length,
                        int* rc = nullptr) {
  std::vector<uint8_t> data(length);
  const int got =
      device.ControlTransfer({0xC0, request, value, 0, length}, data.data(), Deadline::After(kTimeout));
  if (rc != nullptr) *rc = got;
  data.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return data;
}

TEST_F(EmulatorProcessTest, TablesWrittenSurviveARestartAndPlugEventsAreSeen) {
  KeyTable table = FactoryKeyTable();
  table[4 * 10 + 0] = 0x23;  // position 10 becomes combination 2
  table[4 * 10 + 1] = 0x00;
  table[4 * 10 + 2] = 2;
  table[4 * 10 + 3] = 8;
  const std::vector<uint8_t> tableBytes(table.begin(), table.end());
  const std::vector<uint8_t> macro = Pattern(192, 3);
  const std::vector<uint8_t> combination = {0, 0xE0, 0, 0x06, 0, 0, 0, 0};

  {
    auto keyboard = PlugIn("INTEG1");
    auto device = Open("INTEG1");
    ASSERT_TRUE(device);
    EXPECT_EQ(In(*device, 2, 0, 608),
              std::vector<uint8_t>(FactoryKeyTable().begin(), FactoryKeyTable().end()));
    EXPECT_EQ(Out(*device, 1, 0, tableBytes), 608);
    EXPECT_EQ(Out(*device, 3, 3, macro), 192);
    EXPECT_EQ(Out(*device, 5, 2, combination), 8);
    EXPECT_EQ(Out(*device, 12, 2, {}), 0);
    EXPECT_EQ(In(*device, 2, 0, 608), tableBytes);
    EXPECT_EQ(In(*device, 4, 3, 192), macro);
    EXPECT_EQ(In(*device, 6, 2, 8), combination);

    keyboard->Signal(SIGTERM);
    EXPECT_TRUE(m_changes.WaitFor(UsbChange::Removal, "INTEG1"));
    EXPECT_EQ(keyboard->Wait(), 0) << keyboard->Stderr();
    EXPECT_TRUE(m_bus->ListDevices().empty());
    EXPECT_EQ(In(*device, 2, 0, 608).size(), 0u);
  }
  {
    auto keyboard = PlugIn("INTEG1");
    auto device = Open("INTEG1");
    ASSERT_TRUE(device);
    EXPECT_EQ(In(*device, 2, 0, 608), tableBytes);
    EXPECT_EQ(In(*device, 4, 3, 192), macro);
    EXPECT_EQ(In(*device, 6, 2, 8), combination);
    EXPECT_EQ(In(*device, 13, 0, 1), std::vector<uint8_t>{2});
    keyboard->Signal(SIGINT);
    EXPECT_TRUE(m_changes.WaitFor(UsbChange::Removal, "INTEG1"));
    EXPECT_EQ(keyboard->Wait(), 0);
  }

  // What the keys now do, in words.
  KeyboardProcess show({"--show", "--state", m_state.string()}, "show");
  EXPECT_EQ(show.Wait(), 0) << show.Stderr();
  const std::string text = show.Stdout();
  EXPECT_NE(text.find(" 10  combination 2: Left Control (0xE0) + C (0x06)\n"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("  0  key Pause (0x48)\n")) << text;
  EXPECT_NE(text.find("\n147  marker\n"), std::string::npos) << text;
  EXPECT_NE(text.find("report rate code 2"), std::string::npos) << text;
}

TEST_F(EmulatorProcessTest, AKilledKeyboardIsSeenRemovedAndCanBePluggedInAgain) {
  auto keyboard = PlugIn("KILL1");
  keyboard->Signal(SIGKILL);
  EXPECT_TRUE(m_changes.WaitFor(UsbChange::Removal, "KILL1"));
  EXPECT_TRUE(m_bus->ListDevices().empty());
  auto again = PlugIn("KILL1");
  auto device = Open("KILL1");
  ASSERT_TRUE(device);
  EXPECT_EQ(In(*device, 13, 0, 1), std::vector<uint8_t>{8});
}

// A keyboard whose emulator is stopped (suspended in its terminal) is still plugged in: it is listed, a
// watch started meanwhile reports it, it opens, and its transfers time out. Once it goes on it answers,
// and when it is killed every watch sees it go.
TEST_F(EmulatorProcessTest, AStoppedKeyboardStaysPresentAndAnswersOnceItGoesOn) {
  auto keyboard = PlugIn("STOP1");
  keyboard->Signal(SIGSTOP);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(m_bus->ListDevices().size(), 1u) << i;  // its backlog fills
  Changes late;
  auto lateWatch = m_bus->Watch(late.Callback(), true);
  ASSERT_TRUE(lateWatch);
  EXPECT_TRUE(late.WaitFor(UsbChange::Arrival, "STOP1"));
  auto device = Open("STOP1");
  ASSERT_TRUE(device);
  int rc = 0;
  EXPECT_TRUE(In(*device, 13, 0, 1, &rc).empty());
  EXPECT_EQ(rc, usb::kUsbErrorTimeout);

  keyboard->Signal(SIGCONT);
  EXPECT_EQ(In(*device, 13, 0, 1), std::vector<uint8_t>{8});
  keyboard->Signal(SIGKILL);
  EXPECT_TRUE(late.WaitFor(UsbChange::Removal, "STOP1"));
  EXPECT_TRUE(m_changes.WaitFor(UsbChange::Removal, "STOP1"));
}

TEST_F(EmulatorProcessTest, ADamagedStateFileGivesAFactoryKeyboardAndSaysSo) {
  std::ofstream(m_state) << "not a keyboard";
  auto keyboard = PlugIn("DAMAGE1");
  auto device = Open("DAMAGE1");
  ASSERT_TRUE(device);
  EXPECT_EQ(In(*device, 2, 0, 608), std::vector<uint8_t>(FactoryKeyTable().begin(), FactoryKeyTable().end()));
  keyboard->Signal(SIGTERM);
  EXPECT_EQ(keyboard->Wait(), 0);
  EXPECT_NE(keyboard->Stderr().find("starting from the factory state"), std::string::npos)
      << keyboard->Stderr();
}

TEST_F(EmulatorProcessTest, FaultModesStallTimeOutAndUnplug) {
  {
    auto keyboard = PlugIn("FAULT1", {"--stall-request", "2"});
    auto device = Open("FAULT1");
    ASSERT_TRUE(device);
    int rc = 0;
    In(*device, 2, 0, 608, &rc);
    EXPECT_EQ(rc, usb::kUsbErrorPipe);
    EXPECT_EQ(In(*device, 6, 1, 8).size(), 8u);
  }
  {
    auto keyboard = PlugIn("FAULT2", {"--never-answer"});
    auto device = Open("FAULT2");
    ASSERT_TRUE(device);
    // The wait is this process's: the clock moves on at once, instead of the test waiting for it.
    ManualClock clock;
    ScopedClock useIt(clock);
    std::vector<uint8_t> data(608);
    int rc = 0;
    std::thread caller([&] {
      rc = device->ControlTransfer({0xC0, 2, 0, 0, 608}, data.data(), Deadline::After(300ms));
    });
    ASSERT_TRUE(clock.AwaitTimedWaits(1));
    clock.Advance(300ms);
    caller.join();
    EXPECT_EQ(rc, usb::kUsbErrorTimeout);
  }
  {
    // The latency's length is measured by bench_link_timing.
    auto keyboard = PlugIn("FAULT3", {"--unplug-after", "2", "--latency-us", "100000"});
    auto device = Open("FAULT3");
    ASSERT_TRUE(device);
    EXPECT_EQ(In(*device, 13, 0, 1).size(), 1u);
    EXPECT_EQ(In(*device, 13, 0, 1).size(), 1u);
    EXPECT_TRUE(m_changes.WaitFor(UsbChange::Removal, "FAULT3"));
    EXPECT_EQ(keyboard->Wait(), 0);
    int rc = 0;
    In(*device, 13, 0, 1, &rc);
    EXPECT_EQ(rc, usb::kUsbErrorNoDevice);
  }
}

TEST_F(EmulatorProcessTest, BadCommandLinesAndASecondKeyboardWithTheSameSerialAreRefused) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--serial", "a#b"},
                                                                                    {"--latency-us", "-1"},
                                                                                    {"--stall-request", "x"},
                                                                                    {"--unplug-after", "0"},
                                                                                    {"extra"}}) {
    KeyboardProcess bad(args, "bad");
    EXPECT_EQ(bad.Wait(), 2) << args[0];
  }
  KeyboardProcess unwritable({"--serial", "NOSTATE", "--state", (Sandbox() / "missing" / "k.state").string()},
                             "nostate");
  EXPECT_EQ(unwritable.Wait(), 1);
  EXPECT_NE(unwritable.Stderr().find("missing"), std::string::npos) << unwritable.Stderr();

  auto keyboard = PlugIn("DUP1");
  KeyboardProcess second({"--serial", "DUP1"}, "second");
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Stderr().find("already plugged in"), std::string::npos) << second.Stderr();
  EXPECT_EQ(m_bus->ListDevices().size(), 1u);
}

}  // namespace
}  // namespace j6
