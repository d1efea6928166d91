#include "tests/support/doubles/fake_usb_bus.h"

#include <gtest/gtest.h>

#include <memory>

namespace j6::usb {
namespace {

TEST(FakeUsbBus, StartsEmptyAndOpensNothing) {
  FakeUsbBus bus;
  EXPECT_TRUE(bus.ListDevices().empty());
  int error = 0;
  EXPECT_FALSE(bus.Open(UsbInterfaceName("A"), &error));
  EXPECT_EQ(error, kUsbErrorNoDevice);
}

TEST(FakeUsbBus, ReportsPlugsToItsWatchersAndOpensThroughTheFactory) {
  FakeUsbBus bus;
  std::vector<std::pair<UsbChange, std::string>> seen;
  auto watch = bus.Watch(
      [&](UsbChange c, const UsbDeviceInfo& info) {
        seen.push_back({c, info.serial});
      },
      false);
  bus.Plug(MakeDeviceInfo("A", false));
  bus.Plug(MakeDeviceInfo("B", true), [] { return std::make_unique<NullUsbDevice>("custom"); });
  EXPECT_EQ(bus.ListDevices().size(), 2u);

  auto a = bus.Open(HidInterfaceName("A"));
  ASSERT_TRUE(a);
  uint8_t byte = 0;
  EXPECT_EQ(a->ControlTransfer({0xC0, 13, 0, 0, 1}, &byte, Deadline::Now()), kUsbErrorNoDevice);
  EXPECT_EQ(a->InterfaceName(), UsbInterfaceName("A"));
  EXPECT_EQ(bus.Open(UsbInterfaceName("B"))->InterfaceName(), "custom");

  // A watch started later hears of the present devices first, when it asks for them.
  std::vector<std::string> present;
  auto late = bus.Watch([&](UsbChange, const UsbDeviceInfo& info) { present.push_back(info.serial); }, true);
  EXPECT_EQ(present, (std::vector<std::string>{"A", "B"}));

  bus.Unplug("A");
  watch.reset();
  bus.Unplug("B");
  EXPECT_EQ(seen, (std::vector<std::pair<UsbChange, std::string>>{
                      {UsbChange::Arrival, "A"}, {UsbChange::Arrival, "B"}, {UsbChange::Removal, "A"}}));
  EXPECT_EQ(present, (std::vector<std::string>{"A", "B", "A", "B"}));
}

TEST(FakeUsbBus, AWatchMayOutliveItsBus) {
  auto bus = std::make_unique<FakeUsbBus>();
  bus->Plug(MakeDeviceInfo("A", false));
  int calls = 0;
  // The token stands for what the callback holds: the bus keeps the only other copy of it.
  const auto token = std::make_shared<int>(0);
  auto watch = bus->Watch([&calls, token](UsbChange, const UsbDeviceInfo&) { ++calls; }, false);
  ASSERT_EQ(token.use_count(), 2);

  // The bus goes with a device still plugged: it reports no removal and lets go of the callback, so the
  // watch's end later has nothing left to reach.
  bus.reset();
  EXPECT_EQ(token.use_count(), 1);
  watch.reset();
  EXPECT_EQ(calls, 0);
}

// The presence test both programs make at start.
TEST(KeyboardPresence, OnlyAPresentKeyboardCounts) {
  FakeUsbBus bus;
  EXPECT_FALSE(IsKeyboardPresent(bus));
  bus.Plug(MakeDeviceInfo("P1", true));
  EXPECT_TRUE(IsKeyboardPresent(bus));
  bus.Unplug("P1");
  EXPECT_FALSE(IsKeyboardPresent(bus));
}

}  // namespace
}  // namespace j6::usb
