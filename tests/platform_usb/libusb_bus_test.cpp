// The libusb half of the bus against a keyboard that umockdev emulates: what zokeyd relies on when a real
// keyboard is attached.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/device_tables.h"
#include "emulator/virtual_keyboard.h"
#include "platform/usb/usb_backends.h"
#include "platform/usb/usb_bus.h"
#include "tests/support/await.h"
#include "tests/support/umockdev_keyboard.h"

namespace j6::usb {
namespace {

using namespace std::chrono_literals;
using test::PollUntil;
using test::UmockdevBed;
using test::UmockdevKeyboard;

constexpr ControlSetup kReadKeyTable{kDirIn | kTypeVendor, emulator::kReadKeyTable, 0, 0,
                                     static_cast<uint16_t>(kKeyTableSize)};
constexpr ControlSetup kReadRate{kDirIn | kTypeVendor, emulator::kGetValue13, 0, 0, 1};

ControlSetup SetRate(uint8_t code) {
  return {kTypeVendor, emulator::kSetRate, code, 0, 0};
}

class LibusbBusTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::UmockdevMissing().empty()) GTEST_SKIP() << test::UmockdevMissing();
    m_bed = std::make_unique<UmockdevBed>();
  }
  void TearDown() override {
    // libusb first: it must not outlive the test bed it found its devices in.
    m_watch.reset();
    m_bus.reset();
    m_keyboards.clear();
    m_bed.reset();
  }

  UmockdevKeyboard& AddKeyboard(const std::string& serial, const std::string& port = "1") {
    m_keyboards.push_back(std::make_unique<UmockdevKeyboard>(*m_bed, serial, port));
    m_keyboards.back()->Plug();
    return *m_keyboards.back();
  }

  IUsbBus& Bus() {
    if (!m_bus) m_bus = CreateUsbBus({.realDevices = true, .emulatedDevices = false});
    return *m_bus;
  }
  // The USB interface name of the keyboard with this serial that is present now, or empty.
  std::string NameOf(const std::string& serial) {
    for (const UsbDeviceInfo& info : Bus().ListDevices()) {
      if (info.serial == serial) return info.usbInterfaceName;
    }
    return {};
  }

  // The bus as it works with a libusb that has no hot-plug.
  IUsbBus& PollingBus() {
    if (!m_bus) m_bus = CreateLibusbBus(/*withHotplug=*/false);
    return *m_bus;
  }

  struct Seen {
    std::mutex mutex;
    std::vector<std::pair<UsbChange, UsbDeviceInfo>> changes;
    size_t Count() {
      std::lock_guard lock(mutex);
      return changes.size();
    }
    std::pair<UsbChange, UsbDeviceInfo> At(size_t i) {
      std::lock_guard lock(mutex);
      return changes.at(i);
    }
  };

  void StartWatch(Seen& seen) { StartWatchOn(Bus(), seen); }
  void StartWatchOn(IUsbBus& bus, Seen& seen) {
    m_watch = bus.Watch(
        [&seen](UsbChange change, const UsbDeviceInfo& info) {
          std::lock_guard lock(seen.mutex);
          seen.changes.emplace_back(change, info);
        },
        /*reportPresent=*/true);
    ASSERT_TRUE(m_watch);
  }

  std::unique_ptr<UmockdevBed> m_bed;
  std::vector<std::unique_ptr<UmockdevKeyboard>> m_keyboards;
  std::unique_ptr<IUsbBus> m_bus;
  std::unique_ptr<IUsbWatch> m_watch;
};

TEST_F(LibusbBusTest, ListsTheKeyboardAndOpensItByEitherName) {
  AddKeyboard("LIBUSB01");
  const auto devices = Bus().ListDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].serial, "LIBUSB01");
  EXPECT_FALSE(devices[0].emulated);
  EXPECT_TRUE(IsKeyboardPresent(Bus()));

  for (const std::string& name : {devices[0].usbInterfaceName, devices[0].hidInterfaceName}) {
    int error = 1;
    auto device = Bus().Open(name, &error);
    ASSERT_TRUE(device) << name << " error " << error;
    EXPECT_EQ(error, kUsbSuccess);
    EXPECT_EQ(device->InterfaceName(), devices[0].usbInterfaceName);
  }
  int error = 0;
  EXPECT_FALSE(Bus().Open(UsbInterfaceName("OTHER"), &error));
  EXPECT_EQ(error, kUsbErrorNoDevice);
}

TEST_F(LibusbBusTest, ReadsAndWritesThroughVendorRequests) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB02");
  auto device = Bus().Open(NameOf("LIBUSB02"));
  ASSERT_TRUE(device);

  KeyTable table{};
  ASSERT_EQ(device->ControlTransfer(kReadKeyTable, table.data(), Deadline::After(3s)),
            static_cast<int>(kKeyTableSize));
  EXPECT_EQ(table, keyboard.State().keyTable);

  EXPECT_EQ(device->ControlTransfer(SetRate(2), nullptr, Deadline::After(3s)), 0);
  EXPECT_EQ(keyboard.State().rateCode, 2);
  uint8_t rate = 0;
  EXPECT_EQ(device->ControlTransfer(kReadRate, &rate, Deadline::After(3s)), 1);
  EXPECT_EQ(rate, 2);
}

TEST_F(LibusbBusTest, AStallAndAnExpiredDeadlineAreTold) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB03");
  auto device = Bus().Open(NameOf("LIBUSB03"));
  ASSERT_TRUE(device);
  uint8_t rate = 0;

  keyboard.SetStall(true);
  EXPECT_EQ(device->ControlTransfer(kReadRate, &rate, Deadline::After(3s)), kUsbErrorPipe);
  keyboard.SetStall(false);

  keyboard.SetHang(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device->ControlTransfer(kReadRate, &rate, Deadline::After(200ms)), kUsbErrorTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  EXPECT_EQ(keyboard.Pending(), 0);  // given up on the bus, not just by the caller
  keyboard.SetHang(false);
  EXPECT_EQ(device->ControlTransfer(kReadRate, &rate, Deadline::After(3s)), 1);
}

TEST_F(LibusbBusTest, ACancelEndsTheTransferInFlightOnly) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB04");
  auto device = Bus().Open(NameOf("LIBUSB04"));
  ASSERT_TRUE(device);
  keyboard.SetHang(true);
  std::atomic<int> result{1};
  std::thread transfer([&] {
    uint8_t rate = 0;
    result = device->ControlTransfer(kReadRate, &rate, Deadline::After(20s));
  });
  ASSERT_TRUE(PollUntil([&] { return keyboard.Pending() == 1; }));
  device->CancelTransfer();
  transfer.join();
  EXPECT_EQ(result, kUsbErrorInterrupted);

  keyboard.SetHang(false);
  uint8_t rate = 0;
  EXPECT_EQ(device->ControlTransfer(kReadRate, &rate, Deadline::After(3s)), 1);
}

// A cancel that comes while the transfer is being submitted, before it is recorded as the one in flight,
// still ends it.
TEST_F(LibusbBusTest, ACancelDuringTheSubmissionIsNotLost) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB10");
  auto device = Bus().Open(NameOf("LIBUSB10"));
  ASSERT_TRUE(device);
  keyboard.SetHang(true);
  keyboard.HoldSubmit(true);
  std::atomic<int> result{1};
  std::thread transfer([&] {
    uint8_t rate = 0;
    result = device->ControlTransfer(kReadRate, &rate, Deadline::After(5s));
  });
  ASSERT_TRUE(PollUntil([&] { return keyboard.SubmitHeld(); }));
  std::atomic<bool> cancelled{false};
  std::thread cancel([&] {
    device->CancelTransfer();
    cancelled = true;
  });
  std::this_thread::sleep_for(100ms);  // the cancel is on its way before the submission returns
  keyboard.ReleaseSubmit();
  cancel.join();
  transfer.join();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(result, kUsbErrorInterrupted);
  EXPECT_EQ(keyboard.Pending(), 0);
}

TEST_F(LibusbBusTest, HotPlugReportsRemovalAndArrival) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB05");
  Seen seen;
  StartWatch(seen);
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 1; }));
  EXPECT_EQ(seen.At(0).first, UsbChange::Arrival);
  EXPECT_EQ(seen.At(0).second.serial, "LIBUSB05");

  keyboard.Unplug();
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 2; }));
  EXPECT_EQ(seen.At(1).first, UsbChange::Removal);
  EXPECT_EQ(seen.At(1).second, seen.At(0).second);
  EXPECT_TRUE(Bus().ListDevices().empty());

  keyboard.Plug();
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 3; }));
  EXPECT_EQ(seen.At(2).first, UsbChange::Arrival);
  EXPECT_EQ(seen.At(2).second, seen.At(0).second);
}

TEST_F(LibusbBusTest, WithoutHotPlugTheKeyboardsAreListedOnceASecond) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB08");
  Seen seen;
  StartWatchOn(PollingBus(), seen);
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 1; }));
  EXPECT_EQ(seen.At(0).first, UsbChange::Arrival);
  EXPECT_EQ(seen.At(0).second.serial, "LIBUSB08");

  keyboard.Unplug();
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 2; }, 5s));
  EXPECT_EQ(seen.At(1).first, UsbChange::Removal);
  UmockdevKeyboard& other = AddKeyboard("LIBUSB09", "3");
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 3; }, 5s));
  EXPECT_EQ(seen.At(2).first, UsbChange::Arrival);
  EXPECT_EQ(seen.At(2).second.serial, "LIBUSB09");
  EXPECT_TRUE(other.Plugged());
}

TEST_F(LibusbBusTest, TwoKeyboardsWithOneSerialHaveNamesOfTheirOwn) {
  UmockdevKeyboard& first = AddKeyboard("SAME", "1");
  UmockdevKeyboard& second = AddKeyboard("SAME", "2");
  Seen seen;
  StartWatch(seen);
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 2; }));
  const auto devices = Bus().ListDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].serial, "SAME");
  EXPECT_EQ(devices[1].serial, "SAME");
  EXPECT_NE(devices[0].usbInterfaceName, devices[1].usbInterfaceName);
  EXPECT_NE(devices[0].hidInterfaceName, devices[1].hidInterfaceName);
  EXPECT_NE(seen.At(0).second.usbInterfaceName, seen.At(1).second.usbInterfaceName);

  // Each name opens its own keyboard.
  for (const UsbDeviceInfo& info : devices) {
    auto device = Bus().Open(info.usbInterfaceName);
    ASSERT_TRUE(device) << info.usbInterfaceName;
    EXPECT_EQ(device->InterfaceName(), info.usbInterfaceName);
    const uint8_t code = info.usbInterfaceName.find("&1-2") != std::string::npos ? 2 : 1;
    EXPECT_EQ(device->ControlTransfer(SetRate(code), nullptr, Deadline::After(3s)), 0);
  }
  EXPECT_EQ(first.State().rateCode, 1);
  EXPECT_EQ(second.State().rateCode, 2);

  // The one that goes is the one reported gone.
  second.Unplug();
  ASSERT_TRUE(PollUntil([&] { return seen.Count() == 3; }));
  EXPECT_EQ(seen.At(2).first, UsbChange::Removal);
  EXPECT_NE(seen.At(2).second.usbInterfaceName.find("&1-2"), std::string::npos);
}

TEST_F(LibusbBusTest, AnUnpluggedKeyboardFailsItsTransfersAndOpensAgainOnceBack) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB06");
  const std::string name = NameOf("LIBUSB06");
  EXPECT_EQ(name, UsbInterfaceName("LIBUSB06&1-1"));
  auto device = Bus().Open(name);
  ASSERT_TRUE(device);

  // Gone during a transfer, then before one.
  keyboard.SetHang(true);
  std::atomic<int> result{1};
  std::thread transfer([&] {
    uint8_t rate = 0;
    result = device->ControlTransfer(kReadRate, &rate, Deadline::After(20s));
  });
  ASSERT_TRUE(PollUntil([&] { return keyboard.Pending() == 1; }));
  keyboard.Unplug();
  transfer.join();
  EXPECT_EQ(result, kUsbErrorNoDevice);
  keyboard.SetHang(false);
  uint8_t rate = 0;
  EXPECT_EQ(device->ControlTransfer(kReadRate, &rate, Deadline::After(3s)), kUsbErrorNoDevice);
  int error = 0;
  EXPECT_FALSE(Bus().Open(name, &error));
  EXPECT_EQ(error, kUsbErrorNoDevice);

  keyboard.Plug();
  auto again = Bus().Open(name, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->ControlTransfer(kReadRate, &rate, Deadline::After(3s)), 1);
  // The old handle stays dead: it belongs to the device that went.
  EXPECT_EQ(device->ControlTransfer(kReadRate, &rate, Deadline::After(3s)), kUsbErrorNoDevice);
}

TEST_F(LibusbBusTest, AShortAnswerIsReportedAsShort) {
  UmockdevKeyboard& keyboard = AddKeyboard("LIBUSB07");
  auto device = Bus().Open(NameOf("LIBUSB07"));
  ASSERT_TRUE(device);
  keyboard.SetShortBy(8);
  KeyTable table{};
  EXPECT_EQ(device->ControlTransfer(kReadKeyTable, table.data(), Deadline::After(3s)),
            static_cast<int>(kKeyTableSize) - 8);
}

}  // namespace
}  // namespace j6::usb
