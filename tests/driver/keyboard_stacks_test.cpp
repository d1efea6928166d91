// The driver host's keyboard stacks on a bus of the test's own and a clock it moves: a keyboard whose
// stack does not start is tried again, ever less often, until it starts or goes.
#include "driver/host/keyboard_stacks.h"

#include <gtest/gtest.h>

#include <atomic>

#include "driver/wdm/device_object.h"
#include "driver/zokey.h"
#include "emulator/in_process_keyboard.h"
#include "tests/support/await.h"
#include "tests/support/doubles/fake_usb_bus.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

class KeyboardStacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(wdm::IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &driver), STATUS_SUCCESS);
    stacks = std::make_unique<host::CKeyboardStacks>(driver, bus);
  }
  void TearDown() override {
    stacks.reset();
    wdm::IoUnloadDriver(driver);
  }

  // A keyboard that turns every connection away until answering is set, and then answers.
  void Plug(const std::string& serial) {
    bus.Plug(usb::MakeDeviceInfo(serial, true), [this, serial]() -> std::unique_ptr<usb::IUsbDevice> {
      if (!answering) return std::make_unique<usb::NullUsbDevice>(usb::UsbInterfaceName(serial));
      return std::make_unique<emulator::InProcessKeyboard>(serial);
    });
  }

  ManualClock clock;
  ScopedClock useClock{clock};
  usb::FakeUsbBus bus;
  std::atomic<bool> answering{false};
  wdm::DRIVER_OBJECT* driver = nullptr;
  std::unique_ptr<host::CKeyboardStacks> stacks;
};

TEST_F(KeyboardStacksTest, AStackThatFailsToStartIsTriedAgainEverLessOftenUntilItStarts) {
  Plug("RETRY1");
  stacks->Arrived(usb::MakeDeviceInfo("RETRY1", true));
  EXPECT_EQ(stacks->Count(), 0u);  // taken down again, so the driver forgets it
  EXPECT_EQ(zokey::DeviceReady(driver), 0);
  EXPECT_EQ(stacks->RetriesPending(), 1u);

  for (const auto wait : {1s, 2s, 4s, 8s, 16s}) {
    ASSERT_TRUE(clock.AwaitWait(Deadline::At(clock.Now() + wait))) << wait.count();
    clock.Advance(wait);
  }
  ASSERT_TRUE(clock.AwaitWait(Deadline::At(clock.Now() + 16s)));  // no longer than that
  answering = true;
  clock.Advance(16s);
  ASSERT_TRUE(test::PollUntil([&] { return stacks->Count() == 1; }));
  EXPECT_EQ(stacks->RetriesPending(), 0u);
  EXPECT_EQ(zokey::DeviceReady(driver), 1);
}

TEST_F(KeyboardStacksTest, AKeyboardThatGoesOrComesAgainIsNotTriedByTheOldRetry) {
  Plug("RETRY2");
  const auto device = usb::MakeDeviceInfo("RETRY2", true);
  stacks->Arrived(device);
  ASSERT_EQ(stacks->RetriesPending(), 1u);
  stacks->Removed(device);
  EXPECT_EQ(stacks->RetriesPending(), 0u);

  // Its next arrival is tried at once, and a retry it needs starts over from the first wait.
  stacks->Arrived(device);
  EXPECT_EQ(stacks->RetriesPending(), 1u);
  ASSERT_TRUE(clock.AwaitWait(Deadline::At(clock.Now() + 1s)));
  answering = true;
  stacks->Arrived(device);
  EXPECT_EQ(stacks->Count(), 1u);
  EXPECT_EQ(stacks->RetriesPending(), 0u);
}

}  // namespace
}  // namespace j6
