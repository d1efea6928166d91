// The emulator's server and the bus's socket half against each other, in one process: plugging in and
// out is seen by the watch, transfers go over the socket, and bad peers only lose their own connection.
#include "emulator/keyboard_server.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include "emulator/usb_plug.h"
#include "platform/byte_order.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/usb/usb_bus.h"
#include "platform/usb/wire.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6::emulator {
namespace {

using namespace std::chrono_literals;

// Collects the changes a watch reports, for the test to wait on.
class ChangeLog {
 public:
  usb::UsbChangeCallback Callback() {
    return [this](usb::UsbChange change, const usb::UsbDeviceInfo& info) {
      std::lock_guard lock(m_mutex);
      m_changes.push_back({change, info});
      m_changed.notify_all();
    };
  }

  // The next change, or nothing after the time-out (generous: the watch runs on a thread of its own).
  std::optional<std::pair<usb::UsbChange, usb::UsbDeviceInfo>> Next(std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [&] { return !m_changes.empty(); })) return std::nullopt;
    auto change = m_changes.front();
    m_changes.pop_front();
    return change;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::pair<usb::UsbChange, usb::UsbDeviceInfo>> m_changes;
};

// One emulated keyboard served from a thread of this process.
class ServedKeyboard {
 public:
  explicit ServedKeyboard(const std::string& serial, ServerOptions options = {}) {
    std::string error;
    m_plug = UsbPlug::PlugIn(serial, &error);
    EXPECT_TRUE(m_plug) << error;
    if (!m_plug) return;
    m_server = std::make_unique<KeyboardServer>(m_keyboard, m_plug->ListenFd(), options);
    m_thread = std::thread([this] { m_end = m_server->Run(m_stop.Get()); });
  }
  ~ServedKeyboard() { Unplug(); }

  void Unplug() {
    if (m_thread.joinable()) {
      const uint64_t one = 1;
      EXPECT_EQ(::write(m_stop.Get(), &one, sizeof one), 8);
      m_thread.join();
    }
    if (m_plug) m_plug->Unplug();
  }

  // Waits for the server to end by itself.
  KeyboardServer::End WaitEnd() {
    if (m_thread.joinable()) m_thread.join();
    return m_end;
  }

  VirtualKeyboard& Keyboard() { return m_keyboard; }

 private:
  VirtualKeyboard m_keyboard;
  std::unique_ptr<UsbPlug> m_plug;
  std::unique_ptr<KeyboardServer> m_server;
  UniqueFd m_stop{::eventfd(0, EFD_CLOEXEC)};
  std::thread m_thread;
  KeyboardServer::End m_end = KeyboardServer::End::Failed;
};

std::unique_ptr<usb::IUsbBus> EmulatedBus() {
  return usb::CreateUsbBus({.realDevices = false, .emulatedDevices = true});
}

int ReadRate(usb::IUsbDevice& device) {
  uint8_t rate = 0;
  const int rc = device.ControlTransfer({0xC0, 13, 0, 0, 1}, &rate, Deadline::After(2000ms));
  return rc == 1 ? rate : rc;
}

std::string SocketPath(const std::string& serial) {
  std::string error;
  auto dir = EnsureRuntimeSubdir("usb", &error);
  return (*dir / usb::wire::SocketFileName(serial)).string();
}

TEST(KeyboardServer, PlugInAndOutIsSeenByTheWatchAndTheList) {
  auto bus = EmulatedBus();
  ChangeLog log;
  std::string error;
  auto watch = bus->Watch(log.Callback(), false, &error);
  ASSERT_TRUE(watch) << error;
  {
    ServedKeyboard keyboard("WATCH1");
    auto arrival = log.Next();
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->first, usb::UsbChange::Arrival);
    EXPECT_EQ(arrival->second, usb::MakeDeviceInfo("WATCH1", true));
    EXPECT_EQ(bus->ListDevices(), std::vector<usb::UsbDeviceInfo>{usb::MakeDeviceInfo("WATCH1", true)});

    // A watch started now reports the keyboard already there.
    ChangeLog late;
    auto lateWatch = bus->Watch(late.Callback(), true, &error);
    auto present = late.Next();
    ASSERT_TRUE(present);
    EXPECT_EQ(present->first, usb::UsbChange::Arrival);
    EXPECT_EQ(present->second.serial, "WATCH1");
  }
  auto removal = log.Next();
  ASSERT_TRUE(removal);
  EXPECT_EQ(removal->first, usb::UsbChange::Removal);
  EXPECT_EQ(removal->second.serial, "WATCH1");
  EXPECT_TRUE(bus->ListDevices().empty());
  // Nothing more about the keyboard that went: a keyboard plugged in now is the next change reported.
  ServedKeyboard next("WATCH2");
  auto arrival = log.Next();
  ASSERT_TRUE(arrival);
  EXPECT_EQ(arrival->first, usb::UsbChange::Arrival);
  EXPECT_EQ(arrival->second.serial, "WATCH2");
}

TEST(KeyboardServer, TransfersReachTheKeyboardByEitherInterfaceName) {
  ServedKeyboard keyboard("OPEN1");
  auto bus = EmulatedBus();
  for (const std::string& name : {usb::UsbInterfaceName("OPEN1"), usb::HidInterfaceName("open1")}) {
    int error = 1;
    auto device = bus->Open(name, &error);
    ASSERT_TRUE(device) << name << " " << error;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(device->InterfaceName(), usb::UsbInterfaceName("OPEN1"));
    EXPECT_EQ(ReadRate(*device), 8);
  }
  int error = 0;
  EXPECT_FALSE(bus->Open(usb::UsbInterfaceName("OTHER"), &error));
  EXPECT_EQ(error, usb::kUsbErrorNoDevice);
}

TEST(KeyboardServer, AnUnpluggedDeviceStaysGoneEvenWhenTheSerialComesBack) {
  auto keyboard = std::make_unique<ServedKeyboard>("GONE1");
  auto device = EmulatedBus()->Open(usb::UsbInterfaceName("GONE1"));
  ASSERT_TRUE(device);
  EXPECT_EQ(ReadRate(*device), 8);
  keyboard.reset();
  EXPECT_EQ(ReadRate(*device), usb::kUsbErrorNoDevice);
  ServedKeyboard again("GONE1");
  EXPECT_EQ(ReadRate(*device), usb::kUsbErrorNoDevice);
  auto reopened = EmulatedBus()->Open(usb::UsbInterfaceName("GONE1"));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(ReadRate(*reopened), 8);
}

TEST(KeyboardServer, ASecondKeyboardWithTheSameSerialIsRefused) {
  ServedKeyboard first("TWIN");
  std::string error;
  EXPECT_FALSE(UsbPlug::PlugIn("TWIN", &error));
  EXPECT_NE(error.find("already plugged in"), std::string::npos) << error;
  EXPECT_FALSE(UsbPlug::PlugIn("bad/serial", &error));
  EXPECT_FALSE(UsbPlug::PlugIn("", &error));
}

TEST(KeyboardServer, ConnectionsOfOtherUsersAreClosedUnanswered) {
  ServerOptions options;
  options.allowedUid = ::getuid() + 1;  // as if this process were someone else
  ServedKeyboard keyboard("PEER1", options);
  int error = 0;
  auto device = EmulatedBus()->Open(usb::UsbInterfaceName("PEER1"), &error);
  ASSERT_TRUE(device);
  EXPECT_EQ(ReadRate(*device), usb::kUsbErrorNoDevice);
}

TEST(KeyboardServer, ABadOrBrokenOffClientLosesOnlyItsOwnConnection) {
  ServedKeyboard keyboard("MALF1");
  auto device = EmulatedBus()->Open(usb::UsbInterfaceName("MALF1"));
  ASSERT_TRUE(device);
  const std::string path = SocketPath("MALF1");

  // Bad magic: the server closes the connection without a reply.
  UniqueFd bad = ConnectUnixSocket(path, Deadline::After(kConnectTimeout));
  ASSERT_TRUE(bad.Valid());
  std::vector<uint8_t> frame = usb::wire::EncodeRequest({{0xC0, 13, 0, 0, 1}, {}});
  frame[3] = 0;
  ASSERT_EQ(::send(bad.Get(), frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  uint8_t reply[64];
  EXPECT_EQ(ReadFull(bad.Get(), reply, 1, Deadline::After(2000ms)), IoResult::Closed);

  // A client that leaves in the middle of a key table write.
  UniqueFd half = ConnectUnixSocket(path, Deadline::After(kConnectTimeout));
  ASSERT_TRUE(half.Valid());
  std::vector<uint8_t> partial =
      usb::wire::EncodeRequest({{0x40, 1, 0, 0, 608}, std::vector<uint8_t>(608, 0x11)});
  partial.resize(usb::wire::kRequestHeaderSize + 100);
  ASSERT_EQ(::send(half.Get(), partial.data(), partial.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(partial.size()));
  half.Reset();

  // A data stage beyond the limit.
  UniqueFd huge = ConnectUnixSocket(path, Deadline::After(kConnectTimeout));
  frame = usb::wire::EncodeRequest({{0xC0, 1, 0, 0, 0}, {}});
  StoreLe16(frame.data() + usb::wire::kReqLength, 5000);
  ASSERT_EQ(::send(huge.Get(), frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  EXPECT_EQ(ReadFull(huge.Get(), reply, 1, Deadline::After(2000ms)), IoResult::Closed);

  EXPECT_EQ(ReadRate(*device), 8);
  EXPECT_EQ(keyboard.Keyboard().State().keyTable, FactoryKeyTable());
}

TEST(KeyboardServer, AStalledRequestIsReportedAsAStall) {
  ServerOptions options;
  options.stallRequest = 13;
  ServedKeyboard keyboard("STALL1", options);
  auto device = EmulatedBus()->Open(usb::UsbInterfaceName("STALL1"));
  ASSERT_TRUE(device);
  EXPECT_EQ(ReadRate(*device), usb::kUsbErrorPipe);
  uint8_t value = 0xFF;
  EXPECT_EQ(device->ControlTransfer({0xC0, 8, 0, 0, 1}, &value, Deadline::After(2000ms)), 1);
  EXPECT_EQ(value, 0);
  // A request the keyboard itself refuses stalls the same way, and the connection goes on.
  uint8_t table[607] = {};
  EXPECT_EQ(device->ControlTransfer({0x40, 1, 0, 0, 607}, table, Deadline::After(2000ms)),
            usb::kUsbErrorPipe);
  EXPECT_EQ(device->ControlTransfer({0xC0, 8, 0, 0, 1}, &value, Deadline::After(2000ms)), 1);
}

TEST(KeyboardServer, AKeyboardThatNeverAnswersTimesOutAndCanBeCancelled) {
  ManualClock clock;
  ScopedClock useIt(clock);
  ServerOptions options;
  options.neverAnswer = true;
  ServedKeyboard keyboard("MUTE1", options);
  auto device = EmulatedBus()->Open(usb::UsbInterfaceName("MUTE1"));
  ASSERT_TRUE(device);

  int rc = 0;
  std::thread timedOut([&] { rc = ReadRate(*device); });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  EXPECT_EQ(clock.Waits().front(), Deadline::At(clock.Now() + 2000ms));
  clock.Advance(2000ms);
  timedOut.join();
  EXPECT_EQ(rc, usb::kUsbErrorTimeout);

  // Cancelled from another thread long before its time-out.
  std::thread waiter([&] {
    uint8_t value = 0;
    rc = device->ControlTransfer({0xC0, 13, 0, 0, 1}, &value, Deadline::After(60000ms));
  });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  device->CancelTransfer();
  waiter.join();
  EXPECT_EQ(rc, usb::kUsbErrorInterrupted);
}

TEST(KeyboardServer, UnplugsItselfAfterTheGivenNumberOfRequests) {
  auto bus = EmulatedBus();
  ChangeLog log;
  auto watch = bus->Watch(log.Callback(), false);
  ServerOptions options;
  options.unplugAfter = 3;
  ServedKeyboard keyboard("COUNT1", options);
  ASSERT_TRUE(log.Next());
  auto device = bus->Open(usb::UsbInterfaceName("COUNT1"));
  ASSERT_TRUE(device);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadRate(*device), 8) << i;
  EXPECT_EQ(keyboard.WaitEnd(), KeyboardServer::End::UnplugAfter);
  keyboard.Unplug();
  auto removal = log.Next();
  ASSERT_TRUE(removal);
  EXPECT_EQ(removal->first, usb::UsbChange::Removal);
  EXPECT_EQ(ReadRate(*device), usb::kUsbErrorNoDevice);
}

TEST(KeyboardServer, ASocketLeftBehindIsNoKeyboardAndIsReplacedOnPlugIn) {
  const std::string path = SocketPath("STALE1");
  ListenUnixSocket(path).Reset();  // bound, then nobody listens: what a killed emulator leaves
  ASSERT_TRUE(std::filesystem::exists(path));
  auto bus = EmulatedBus();
  EXPECT_TRUE(bus->ListDevices().empty());
  int error = 0;
  EXPECT_FALSE(bus->Open(usb::UsbInterfaceName("STALE1"), &error));
  EXPECT_EQ(error, usb::kUsbErrorNoDevice);

  ServedKeyboard keyboard("STALE1");
  EXPECT_EQ(bus->ListDevices().size(), 1u);
  auto device = bus->Open(usb::UsbInterfaceName("STALE1"));
  ASSERT_TRUE(device);
  EXPECT_EQ(ReadRate(*device), 8);
}

// What a stopped emulator (say, suspended in its terminal) looks like from outside: its socket listens but
// nobody accepts, so connections pile up in the listening socket's backlog until it is full. Listing,
// opening, transfers and a second plug-in with its serial must all come back rather than wait for it.
TEST(KeyboardServer, AKeyboardThatStopsAcceptingHoldsNoCallerForever) {
  const std::string path = SocketPath("BUSY1");
  UniqueFd listener = ListenUnixSocket(path, 1);
  ASSERT_TRUE(listener.Valid());
  auto bus = EmulatedBus();
  auto callers = std::async(std::launch::async, [&] {
    size_t listed = 0;
    for (int i = 0; i < 20; ++i) listed += bus->ListDevices().size();
    EXPECT_EQ(listed, 20u);  // busy, not gone
    int error = 0;
    if (auto device = bus->Open(usb::UsbInterfaceName("BUSY1"), &error)) {
      EXPECT_LT(ReadRate(*device), 0);
    }
    std::string plugError;
    EXPECT_FALSE(UsbPlug::PlugIn("BUSY1", &plugError));
    EXPECT_NE(plugError.find("already plugged in"), std::string::npos) << plugError;
  });
  const bool returned = callers.wait_for(30s) == std::future_status::ready;
  listener.Reset();  // ends the waits of a caller still stuck, so the test can end
  callers.wait();
  ::unlink(path.c_str());
  EXPECT_TRUE(returned) << "a caller waited for a keyboard that does not accept";
}

}  // namespace
}  // namespace j6::emulator
