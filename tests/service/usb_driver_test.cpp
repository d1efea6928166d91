// The device link's wrappers: what each sends to the control device, and what each refuses to send.
#include "service/usb_driver.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/doubles/manual_clock.h"
#include "tests/support/service_test_support.h"

namespace j6 {
namespace {

using devio::FakeDeviceOpener;
using testing::FakeKeyboard;

class UsbDriverTest : public ::testing::Test {
 protected:
  FakeKeyboard keyboard;
  FakeDeviceOpener opener{keyboard.Handler()};
  CUSBDriver driver{opener};
};

TEST_F(UsbDriverTest, EveryWrapperFailsWithoutSendingWhileTheLinkIsClosed) {
  KeyTable table{};
  CombinationBlock block{};
  EXPECT_FALSE(driver.IsOpen());
  EXPECT_EQ(driver.ReadKeyTable(table), KeyTableRead::kFailed);
  EXPECT_FALSE(driver.WriteKeyTable(table));
  EXPECT_FALSE(driver.WriteMacro(1, MacroBlock{}));
  EXPECT_FALSE(driver.WriteCombination(1, block));
  EXPECT_FALSE(driver.ReadCombination(1, block));
  EXPECT_FALSE(driver.SetReportRate(8));
  EXPECT_TRUE(opener.Requests().empty());
}

TEST_F(UsbDriverTest, OpenFailsWhileTheDriverServesNoControlDeviceAndCloseAlwaysSucceeds) {
  opener.SetPresent(false);
  EXPECT_FALSE(driver.OpenDevice());
  EXPECT_FALSE(driver.IsOpen());
  EXPECT_TRUE(driver.CloseDevice());
  opener.SetPresent(true);
  ASSERT_TRUE(driver.OpenDevice());
  EXPECT_TRUE(driver.CloseDevice());
  EXPECT_FALSE(driver.IsOpen());
}

TEST_F(UsbDriverTest, ArgumentsOutsideWhatTheKeyboardTakesAreRefusedUnsent) {
  ASSERT_TRUE(driver.OpenDevice());
  CombinationBlock block{};
  EXPECT_FALSE(driver.WriteMacro(12, MacroBlock{}));
  EXPECT_FALSE(driver.WriteMacro(-1, MacroBlock{}));
  EXPECT_FALSE(driver.WriteCombination(9, block));
  EXPECT_FALSE(driver.ReadCombination(9, block));
  for (uint32_t code : {0u, 3u, 4u, 7u, 9u, 0x108u}) EXPECT_FALSE(driver.SetReportRate(code)) << code;
  EXPECT_TRUE(opener.Requests().empty());

  EXPECT_TRUE(driver.WriteMacro(11, MacroBlock{}));
  EXPECT_TRUE(driver.WriteCombination(8, block));
  for (uint32_t code : {1u, 2u, 8u}) EXPECT_TRUE(driver.SetReportRate(code));
  EXPECT_EQ(opener.Requests().size(), 5u);
}

TEST_F(UsbDriverTest, BlockRequestsCarryTheNumberFirstThenTheBlock) {
  ASSERT_TRUE(driver.OpenDevice());
  MacroBlock macro{};
  macro[0] = 0x12;
  macro[191] = 0x34;
  const CombinationBlock comb = {0, 0xE0, 0, 0x06, 0, 0, 0, 0};
  ASSERT_TRUE(driver.WriteMacro(3, macro));
  ASSERT_TRUE(driver.WriteCombination(5, comb));
  ASSERT_TRUE(driver.SetReportRate(2));

  const auto requests = opener.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].code, IOCTL_ZOKEY_WRITE_MACRO);
  ASSERT_EQ(requests[0].input.size(), 193u);
  EXPECT_EQ(requests[0].input[0], 3);
  EXPECT_EQ(requests[0].input[1], 0x12);
  EXPECT_EQ(requests[0].input[192], 0x34);
  EXPECT_EQ(requests[0].outputLength, 193u);
  EXPECT_EQ(requests[1].code, IOCTL_ZOKEY_WRITE_COMB);
  EXPECT_EQ(requests[1].input, (std::vector<uint8_t>{5, 0, 0xE0, 0, 0x06, 0, 0, 0, 0}));
  EXPECT_EQ(requests[2].code, IOCTL_ZOKEY_SET_RATE);
  EXPECT_EQ(requests[2].input, std::vector<uint8_t>{2});
  EXPECT_EQ(keyboard.macros[3], macro);
  EXPECT_EQ(keyboard.combinations[5], comb);
  EXPECT_EQ(keyboard.rate, 2);
}

TEST_F(UsbDriverTest, ReadsTellAWholeTableFromADriverWithoutKeyboardAndFromAFailure) {
  ASSERT_TRUE(driver.OpenDevice());
  KeyTable table{};
  EXPECT_EQ(driver.ReadKeyTable(table), KeyTableRead::kRead);
  EXPECT_EQ(table, FactoryKeyTable());

  keyboard.combinations[4] = {0, 1, 0, 2, 0, 3, 0, 4};
  CombinationBlock block{};
  ASSERT_TRUE(driver.ReadCombination(4, block));
  EXPECT_EQ(block, keyboard.combinations[4]);
  const auto requests = opener.Requests();
  EXPECT_EQ(requests.back().input, (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(requests.back().outputLength, 9u);

  // The driver answers success with no bytes while it has no keyboard: no table, and no block.
  keyboard.attached = false;
  EXPECT_EQ(driver.ReadKeyTable(table), KeyTableRead::kNoKeyboard);
  EXPECT_FALSE(driver.ReadCombination(4, block));

  // Once the driver host is gone every request fails.
  opener.BreakOpenHandles();
  EXPECT_EQ(driver.ReadKeyTable(table), KeyTableRead::kFailed);
  EXPECT_FALSE(driver.WriteKeyTable(table));
}

TEST_F(UsbDriverTest, EachRequestWaitsAtMostTheDriversTimeAndAMargin) {
  ManualClock clock;
  ScopedClock useIt(clock);
  ASSERT_TRUE(driver.OpenDevice());
  KeyTable table{};
  EXPECT_EQ(driver.ReadKeyTable(table), KeyTableRead::kRead);
  driver.WriteMacro(1, MacroBlock{});
  ASSERT_EQ(opener.Requests().size(), 2u);
  for (const auto& request : opener.Requests()) {
    EXPECT_EQ(request.deadline, Deadline::At(clock.Now() + std::chrono::seconds(4)));
  }
}

// A fault stops the requests after it, so a run of them ends at the first that meets it; what the link
// does next depends on which end failed.
TEST_F(UsbDriverTest, AFaultStopsTheRequestsAfterItAndClosesTheLinkWhenTheHostFailed) {
  KeyTable table{};
  struct Case {
    const char* what;
    std::function<void()> fail;
    LinkFault fault;
    bool stillOpen;
  };
  const Case cases[] = {
      {"the keyboard does not answer the driver", [&] { keyboard.failWith = STATUS_IO_TIMEOUT; },
       LinkFault::kKeyboardSilent, true},
      {"the keyboard goes during a request", [&] { keyboard.failWith = STATUS_DEVICE_NOT_CONNECTED; },
       LinkFault::kKeyboardSilent, true},
      {"the driver host goes", [&] { opener.BreakOpenHandles(); }, LinkFault::kHostGone, false},
      {"the driver host stops answering", [&] { opener.SetHostStopped(true); }, LinkFault::kHostGone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keyboard.failWith = STATUS_SUCCESS;
    opener.SetHostStopped(false);
    ASSERT_TRUE(driver.OpenDevice());
    c.fail();
    const size_t sent = opener.Requests().size();
    EXPECT_FALSE(driver.WriteKeyTable(table));
    EXPECT_EQ(driver.Fault(), c.fault);
    EXPECT_EQ(driver.IsOpen(), c.stillOpen);
    EXPECT_FALSE(driver.WriteMacro(1, MacroBlock{}));
    EXPECT_FALSE(driver.SetReportRate(8));
    EXPECT_LE(opener.Requests().size(), sent + 1);  // nothing after the one that met the fault
    if (c.stillOpen) {
      keyboard.failWith = STATUS_SUCCESS;
      driver.Resume();
      EXPECT_TRUE(driver.SetReportRate(8));
    }
  }
  // A host that stopped answering is not asked again until it responds.
  const int opens = opener.Opens();
  EXPECT_FALSE(driver.OpenDevice());
  EXPECT_EQ(opener.Opens(), opens);
  opener.SetHostStopped(false);
  EXPECT_TRUE(driver.OpenDevice());
  EXPECT_EQ(driver.Fault(), LinkFault::kNone);
  EXPECT_TRUE(driver.SetReportRate(8));
}

}  // namespace
}  // namespace j6
