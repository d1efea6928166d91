// zokey against a fake lower device: what each control code sends and returns, its failures, the control
// device's own requests, and the PnP and power handling of the filter devices.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "driver/control_device.h"
#include "driver/filter_device.h"
#include "driver/wdm/io_requests.h"
#include "driver/zokey.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/devio/zokey_device_path.h"
#include "tests/driver/fake_lower_device.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6 {
namespace {

using namespace wdm;
using test::FakeLowerDevice;
using test::RecordedUrb;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

std::vector<uint8_t> Prefixed(uint8_t first, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> bytes{first};
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

struct Reply {
  NTSTATUS status = STATUS_PENDING;
  uint32_t bytes = 0;
  std::vector<uint8_t> out;
};

class ZokeyDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &m_driver), STATUS_SUCCESS);
    m_control = IoLookupDosDevice(kZokeyUserPathNarrow);
    ASSERT_NE(m_control, nullptr);
  }

  void TearDown() override {
    for (auto& keyboard : m_keyboards) {
      if (IoGetAttachedDevice(keyboard->Device()) != keyboard->Device()) Remove(*keyboard);
    }
    m_keyboards.clear();
    IoUnloadDriver(m_driver);
    EXPECT_EQ(IoLookupDosDevice(kZokeyUserPathNarrow), nullptr);
  }

  // A keyboard's stack: the fake lower device with zokey's filter on top, started unless told otherwise.
  FakeLowerDevice& Plug(bool start = true) {
    m_keyboards.push_back(std::make_unique<FakeLowerDevice>());
    FakeLowerDevice& lower = *m_keyboards.back();
    EXPECT_EQ(m_driver->DriverExtension->AddDevice(m_driver, lower.Device()), STATUS_SUCCESS);
    if (start) {
      EXPECT_EQ(IoSendPnp(lower.Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
    }
    return lower;
  }

  static NTSTATUS Remove(FakeLowerDevice& lower) { return IoSendPnp(lower.Device(), IRP_MN_REMOVE_DEVICE); }

  static DEVICE_OBJECT* Filter(FakeLowerDevice& lower) { return lower.Device()->AttachedDevice; }

  Reply Ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t outLength) {
    Reply reply;
    reply.out.assign(outLength, 0xEE);
    reply.status = IoSendDeviceControl(m_control, code, in.data(), static_cast<uint32_t>(in.size()),
                                       reply.out.data(), outLength, &reply.bytes);
    return reply;
  }

  DRIVER_OBJECT* m_driver = nullptr;
  DEVICE_OBJECT* m_control = nullptr;
  std::vector<std::unique_ptr<FakeLowerDevice>> m_keyboards;
};

struct CodeCase {
  const char* name;
  uint32_t code;
  std::vector<uint8_t> in;
  uint32_t outLength;
  uint8_t request;
  uint16_t value;
  bool deviceToHost;
  uint32_t dataLength;
  std::vector<uint8_t> sent;  // data stage of a host-to-device request
  uint32_t bytes;
};

TEST_F(ZokeyDriverTest, EachControlCodeSendsItsVendorRequest) {
  FakeLowerDevice& keyboard = Plug();
  const auto table = Pattern(608, 1);
  const auto macro = Pattern(192, 2);
  const auto comb = Pattern(8, 3);
  std::vector<uint8_t> combRead(9, 0);
  combRead[0] = 5;
  const std::vector<CodeCase> cases = {
      {"SET_RATE", IOCTL_ZOKEY_SET_RATE, {8}, 0, 12, 8, false, 0, {}, 0},
      {"GET_VALUE13", IOCTL_ZOKEY_GET_VALUE13, {}, 1, 13, 0, true, 1, {}, 1},
      {"WRITE_KEYTABLE", IOCTL_ZOKEY_WRITE_KEYTABLE, table, 0, 1, 0, false, 608, table, 0},
      {"READ_KEYTABLE", IOCTL_ZOKEY_READ_KEYTABLE, {}, 608, 2, 0, true, 608, {}, 608},
      {"WRITE_MACRO", IOCTL_ZOKEY_WRITE_MACRO, Prefixed(3, macro), 193, 3, 3, false, 192, macro, 0},
      {"READ_MACRO", IOCTL_ZOKEY_READ_MACRO, {7}, 192, 4, 7, true, 192, {}, 192},
      {"WRITE_COMB", IOCTL_ZOKEY_WRITE_COMB, Prefixed(5, comb), 0, 5, 5, false, 8, comb, 0},
      {"READ_COMB", IOCTL_ZOKEY_READ_COMB, combRead, 9, 6, 5, true, 8, {}, 8},
      {"SET_VALUE7", IOCTL_ZOKEY_SET_VALUE7, {0x42}, 0, 7, 0x42, false, 0, {}, 0},
      {"GET_VALUE8", IOCTL_ZOKEY_GET_VALUE8, {}, 1, 8, 0, true, 1, {}, 1},
      {"SET_VALUE9", IOCTL_ZOKEY_SET_VALUE9, {0x99}, 0, 9, 0x99, false, 0, {}, 0},
      {"GET_VALUE10", IOCTL_ZOKEY_GET_VALUE10, {}, 1, 10, 0, true, 1, {}, 1},
      {"GET_WORD11", IOCTL_ZOKEY_GET_WORD11, {}, 2, 11, 0, true, 2, {}, 2},
  };
  const auto answer = Pattern(608, 0x30);
  keyboard.SetReadData(answer);
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = keyboard.Urbs().size();
    const Reply reply = Ioctl(c.code, c.in, c.outLength);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, c.bytes);
    const auto urbs = keyboard.Urbs();
    ASSERT_EQ(urbs.size(), before + 1);
    const RecordedUrb& urb = urbs.back();
    EXPECT_EQ(urb.length, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST));
    EXPECT_EQ(urb.length, 136);
    EXPECT_EQ(urb.function, 0x17);
    EXPECT_EQ(urb.transferFlags, c.deviceToHost ? USBD_TRANSFER_DIRECTION_IN : 0u);
    EXPECT_EQ(urb.transferBufferLength, c.dataLength);
    EXPECT_EQ(urb.bufferPresent, c.dataLength > 0);
    EXPECT_FALSE(urb.mdlPresent);
    EXPECT_FALSE(urb.linkPresent);
    EXPECT_EQ(urb.reservedBits, 0);
    EXPECT_EQ(urb.request, c.request);
    EXPECT_EQ(urb.value, c.value);
    EXPECT_EQ(urb.index, 0);
    EXPECT_EQ(urb.data, c.sent);
    EXPECT_TRUE(std::equal(answer.begin(), answer.begin() + c.bytes, reply.out.begin()));
    EXPECT_EQ(PoolBlocksInUse(zokey::kUrbPoolTag), 0);
  }
}

TEST_F(ZokeyDriverTest, ReadTransfersThatPendCompleteThroughTheEvent) {
  FakeLowerDevice& keyboard = Plug();
  keyboard.SetUrbMode(FakeLowerDevice::Mode::kPend);
  Reply reply;
  std::thread caller([&] { reply = Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608); });
  keyboard.WaitForPending();
  keyboard.CompletePendingFromThread(STATUS_SUCCESS);
  caller.join();
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.bytes, 608u);
  EXPECT_EQ(reply.out[0], 0xA0);

  std::thread failing([&] { reply = Ioctl(IOCTL_ZOKEY_GET_WORD11, {}, 2); });
  keyboard.WaitForPending();
  keyboard.CompletePendingFromThread(STATUS_DEVICE_NOT_CONNECTED);
  failing.join();
  EXPECT_EQ(reply.status, STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(reply.bytes, 0u);
}

struct FailureCase {
  const char* name;
  uint32_t code;
  size_t inLength;
  uint32_t outLength;
  NTSTATUS status;
};

TEST_F(ZokeyDriverTest, RequestsThatFailTheirChecksSendNothing) {
  FakeLowerDevice& keyboard = Plug();
  const size_t urbsAfterStart = keyboard.Urbs().size();
  const std::vector<FailureCase> cases = {
      {"not a multiple of four above the base", 0x222415, 1, 1, STATUS_NOT_SUPPORTED},
      {"function after the last", 0x222448, 1, 1, STATUS_NOT_SUPPORTED},
      {"other device type", 0x002414, 1, 1, STATUS_NOT_SUPPORTED},
      {"no buffer at all", IOCTL_ZOKEY_SET_RATE, 0, 0, STATUS_NO_MEMORY},
      {"key table of 607 bytes", IOCTL_ZOKEY_WRITE_KEYTABLE, 607, 0, STATUS_NO_MEMORY},
      {"key table read into 607 bytes", IOCTL_ZOKEY_READ_KEYTABLE, 0, 607, STATUS_NO_MEMORY},
      // The block writes read the block after its number: a buffer without room for both is refused.
      {"macro block without its number", IOCTL_ZOKEY_WRITE_MACRO, 192, 0, STATUS_INVALID_PARAMETER},
      {"half a macro block", IOCTL_ZOKEY_WRITE_MACRO, 100, 0, STATUS_INVALID_PARAMETER},
      {"combination block without its number", IOCTL_ZOKEY_WRITE_COMB, 8, 0, STATUS_INVALID_PARAMETER},
      {"one byte of a combination", IOCTL_ZOKEY_WRITE_COMB, 1, 0, STATUS_INVALID_PARAMETER},
      {"macro write with no buffer", IOCTL_ZOKEY_WRITE_MACRO, 0, 0, STATUS_NO_MEMORY},
      {"macro read into 191 bytes", IOCTL_ZOKEY_READ_MACRO, 1, 191, STATUS_NO_MEMORY},
      {"combination read into 7 bytes", IOCTL_ZOKEY_READ_COMB, 7, 7, STATUS_NO_MEMORY},
      {"word read into one byte", IOCTL_ZOKEY_GET_WORD11, 0, 1, STATUS_NO_MEMORY},
      {"value read without output", IOCTL_ZOKEY_GET_VALUE8, 4, 0, STATUS_NO_MEMORY},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Ioctl(c.code, std::vector<uint8_t>(c.inLength, 3), c.outLength);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.bytes, 0u);
  }
  EXPECT_EQ(keyboard.Urbs().size(), urbsAfterStart);
}

TEST_F(ZokeyDriverTest, ResourceShortagesAndLowerFailuresGiveTheirStatuses) {
  FakeLowerDevice& keyboard = Plug();
  const size_t urbsAfterStart = keyboard.Urbs().size();

  SimulatePoolFailure(zokey::kUrbPoolTag);
  Reply reply = Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608);
  EXPECT_EQ(reply.status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(reply.bytes, 0u);

  SimulateIrpBuildFailure();
  reply = Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608);
  EXPECT_EQ(reply.status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(reply.bytes, 0u);
  EXPECT_EQ(keyboard.Urbs().size(), urbsAfterStart);
  EXPECT_EQ(PoolBlocksInUse(zokey::kUrbPoolTag), 0);

  keyboard.SetUrbMode(FakeLowerDevice::Mode::kComplete, MakeStatus(0xC0000004));
  reply = Ioctl(IOCTL_ZOKEY_READ_COMB, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 9);
  EXPECT_EQ(reply.status, MakeStatus(0xC0000004));
  EXPECT_EQ(reply.bytes, 0u);
  EXPECT_EQ(keyboard.Urbs().size(), urbsAfterStart + 1);
}

TEST_F(ZokeyDriverTest, AKeyboardThatNeverAnswersCostsThreeSecondsAndIsCancelled) {
  FakeLowerDevice& keyboard = Plug();
  keyboard.SetUrbMode(FakeLowerDevice::Mode::kPend);
  ManualClock clock;
  ScopedClock useIt(clock);
  Reply reply;
  std::thread caller([&] { reply = Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608); });
  keyboard.WaitForPending();
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  EXPECT_EQ(clock.Waits().front(), Deadline::At(clock.Now() + std::chrono::seconds(3)));
  clock.Advance(std::chrono::seconds(3) - std::chrono::milliseconds(1));
  ASSERT_TRUE(clock.AwaitTimedWaits(1));  // still waiting for the keyboard
  EXPECT_EQ(keyboard.Cancels(), 0);
  clock.Advance(std::chrono::milliseconds(1));
  caller.join();
  EXPECT_EQ(reply.status, STATUS_IO_TIMEOUT);
  EXPECT_EQ(reply.bytes, 0u);
  EXPECT_EQ(keyboard.Cancels(), 1);
  EXPECT_FALSE(keyboard.HasPending());
  EXPECT_EQ(PoolBlocksInUse(zokey::kUrbPoolTag), 0);

  keyboard.SetUrbMode(FakeLowerDevice::Mode::kComplete);
  reply = Ioctl(IOCTL_ZOKEY_GET_VALUE8, {}, 1);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.bytes, 1u);
}

TEST_F(ZokeyDriverTest, WithoutAStartedKeyboardEveryValidRequestSucceedsWithoutEffect) {
  Reply reply = Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.bytes, 0u);

  FakeLowerDevice& keyboard = Plug(/*start=*/false);
  reply = Ioctl(IOCTL_ZOKEY_WRITE_KEYTABLE, Pattern(608, 9), 0);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.bytes, 0u);
  EXPECT_TRUE(keyboard.Urbs().empty());
  // The checks still come first.
  EXPECT_EQ(Ioctl(IOCTL_ZOKEY_WRITE_KEYTABLE, Pattern(607, 9), 0).status, STATUS_NO_MEMORY);
}

TEST_F(ZokeyDriverTest, ControlDeviceOpensAndClosesAndRefusesEverythingElse) {
  EXPECT_EQ(IoSendCreate(m_control), STATUS_SUCCESS);
  uint8_t buffer[16];
  uint32_t bytes = 99;
  EXPECT_EQ(IoSendRead(m_control, buffer, sizeof buffer, &bytes), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(IoSendPnp(m_control, IRP_MN_START_DEVICE), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(zokey::DeviceReady(m_driver), 0);
  EXPECT_EQ(IoSendClose(m_control), STATUS_SUCCESS);
}

TEST_F(ZokeyDriverTest, FilterDevicePassesRequestsDown) {
  FakeLowerDevice& keyboard = Plug();
  DEVICE_OBJECT* filter = Filter(keyboard);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Flags, DO_BUFFERED_IO | DO_POWER_PAGABLE);  // inherited; initialising cleared
  EXPECT_EQ(filter->Characteristics, FILE_DEVICE_SECURE_OPEN);
  EXPECT_EQ(IoSendCreate(filter), STATUS_SUCCESS);
  uint8_t buffer[4];
  uint32_t bytes = 0;
  EXPECT_EQ(IoSendRead(filter, buffer, sizeof buffer, &bytes), STATUS_SUCCESS);
  EXPECT_EQ(IoSendDeviceControl(filter, IOCTL_ZOKEY_READ_KEYTABLE, nullptr, 0, buffer, sizeof buffer, &bytes),
            STATUS_SUCCESS);
  EXPECT_EQ(IoSendClose(filter), STATUS_SUCCESS);
  const std::vector<uint8_t> expected = {IRP_MJ_PNP,  IRP_MJ_INTERNAL_DEVICE_CONTROL, IRP_MJ_CREATE,
                                         IRP_MJ_READ, IRP_MJ_DEVICE_CONTROL,          IRP_MJ_CLEANUP,
                                         IRP_MJ_CLOSE};
  EXPECT_EQ(keyboard.Majors(), expected);
  EXPECT_EQ(zokey::FilterExtension(filter)->outstandingIo, 1);
}

TEST_F(ZokeyDriverTest, StartWaitsForTheLowerDriversThenReadsTheDeviceDescriptor) {
  FakeLowerDevice& keyboard = Plug(/*start=*/false);
  DEVICE_OBJECT* filter = Filter(keyboard);
  keyboard.SetStartMode(FakeLowerDevice::Mode::kPend);
  NTSTATUS started = STATUS_PENDING;
  std::thread pnp([&] { started = IoSendPnp(keyboard.Device(), IRP_MN_START_DEVICE); });
  keyboard.WaitForPending();
  EXPECT_EQ(zokey::DeviceReady(m_driver), 1);  // already when the request arrives
  EXPECT_TRUE(keyboard.Urbs().empty());
  keyboard.CompletePendingFromThread(STATUS_SUCCESS);
  pnp.join();
  EXPECT_EQ(started, STATUS_SUCCESS);

  const auto urbs = keyboard.Urbs();
  ASSERT_EQ(urbs.size(), 1u);
  EXPECT_EQ(urbs[0].function, URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE);
  EXPECT_EQ(urbs[0].length, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST));
  EXPECT_EQ(urbs[0].descriptorType, 1);
  EXPECT_EQ(urbs[0].descriptorIndex, 0);
  EXPECT_EQ(urbs[0].languageId, 0);
  EXPECT_EQ(urbs[0].transferBufferLength, 18u);
  EXPECT_FALSE(urbs[0].mdlPresent);
  EXPECT_EQ(zokey::FilterExtension(filter)->deviceDescriptor[17], static_cast<uint8_t>(0xA0 + 17));
  EXPECT_EQ(zokey::FilterExtension(filter)->outstandingIo, 1);
  EXPECT_EQ(PoolBlocksInUse(zokey::kDescriptorPoolTag), 0);
}

TEST_F(ZokeyDriverTest, AFailedStartKeepsItsStatusAndSkipsTheDescriptor) {
  FakeLowerDevice& lowerFails = Plug(/*start=*/false);
  lowerFails.SetStartMode(FakeLowerDevice::Mode::kComplete, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(IoSendPnp(lowerFails.Device(), IRP_MN_START_DEVICE), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(lowerFails.Urbs().empty());
  EXPECT_EQ(zokey::DeviceReady(m_driver), 1);  // until a remove request

  FakeLowerDevice& descriptorFails = Plug(/*start=*/false);
  descriptorFails.SetUrbMode(FakeLowerDevice::Mode::kComplete, STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(IoSendPnp(descriptorFails.Device(), IRP_MN_START_DEVICE), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(descriptorFails.Urbs().size(), 1u);
}

TEST_F(ZokeyDriverTest, PowerRequestsPassThroughAndStartTheNextPowerRequest) {
  FakeLowerDevice& keyboard = Plug();
  DEVICE_OBJECT* filter = Filter(keyboard);
  bool nextStarted = false;
  EXPECT_EQ(IoSendPower(keyboard.Device(), IRP_MN_SET_POWER, &nextStarted), STATUS_SUCCESS);
  EXPECT_TRUE(nextStarted);

  // A wait-wake request holds a reference until the lower driver completes it.
  keyboard.SetPowerMode(FakeLowerDevice::Mode::kPend);
  NTSTATUS status = STATUS_PENDING;
  std::thread power([&] { status = IoSendPower(keyboard.Device(), IRP_MN_WAIT_WAKE, &nextStarted); });
  keyboard.WaitForPending();
  EXPECT_EQ(zokey::FilterExtension(filter)->outstandingIo, 2);
  keyboard.CompletePendingFromThread(STATUS_SUCCESS);
  power.join();
  EXPECT_EQ(status, STATUS_SUCCESS);
  EXPECT_TRUE(nextStarted);
  EXPECT_EQ(zokey::FilterExtension(filter)->outstandingIo, 1);
  const auto majors = keyboard.Majors();
  EXPECT_EQ(std::count(majors.begin(), majors.end(), IRP_MJ_POWER), 2);
}

TEST_F(ZokeyDriverTest, RemovalWaitsForATransferInFlight) {
  FakeLowerDevice& keyboard = Plug();
  keyboard.SetUrbMode(FakeLowerDevice::Mode::kPend);
  ManualClock clock;  // stands still: the transfer does not time out, and waits can be seen
  ScopedClock useIt(clock);
  Reply reply;
  std::thread caller([&] { reply = Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608); });
  keyboard.WaitForPending();

  std::atomic<bool> removed{false};
  std::thread remover([&] {
    EXPECT_EQ(Remove(keyboard), STATUS_SUCCESS);
    removed = true;
  });
  // The transfer's wait and the removal's: the removal waits, as the filter device is still needed.
  ASSERT_TRUE(clock.AwaitWaits(2));
  EXPECT_EQ(zokey::DeviceReady(m_driver), 0);
  EXPECT_FALSE(removed);

  // Meanwhile new requests no longer reach the keyboard.
  const Reply meanwhile = Ioctl(IOCTL_ZOKEY_GET_VALUE8, {}, 1);
  EXPECT_EQ(meanwhile.status, STATUS_SUCCESS);
  EXPECT_EQ(meanwhile.bytes, 0u);

  keyboard.CompletePendingFromThread(STATUS_SUCCESS);
  caller.join();
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.bytes, 608u);
  EXPECT_EQ(keyboard.Device()->AttachedDevice, nullptr);  // detached and deleted
}

TEST_F(ZokeyDriverTest, RequestsArrivingDuringRemovalAreRefused) {
  FakeLowerDevice& keyboard = Plug();
  DEVICE_OBJECT* filter = Filter(keyboard);
  keyboard.BlockDispatch(true);
  std::thread reader([&] {
    uint8_t buffer[4];
    uint32_t bytes = 0;
    EXPECT_EQ(IoSendRead(filter, buffer, sizeof buffer, &bytes), STATUS_SUCCESS);
  });
  keyboard.WaitUntilBlocked();
  std::thread remover([&] { EXPECT_EQ(Remove(keyboard), STATUS_SUCCESS); });
  while (keyboard.PnpMinors().back() != IRP_MN_REMOVE_DEVICE) std::this_thread::yield();

  uint8_t buffer[4];
  uint32_t bytes = 0;
  EXPECT_EQ(IoSendCreate(filter), STATUS_DELETE_PENDING);
  EXPECT_EQ(IoSendRead(filter, buffer, sizeof buffer, &bytes), STATUS_DELETE_PENDING);
  EXPECT_EQ(IoSendPnp(keyboard.Device(), IRP_MN_QUERY_CAPABILITIES), STATUS_DELETE_PENDING);
  EXPECT_EQ(IoSendClose(filter), STATUS_SUCCESS);

  keyboard.BlockDispatch(false);
  reader.join();
  remover.join();
}

TEST_F(ZokeyDriverTest, TheLaterKeyboardIsTheTargetAndRemovingEitherClearsReady) {
  FakeLowerDevice& first = Plug();
  FakeLowerDevice& second = Plug();
  EXPECT_EQ(zokey::TargetDevice(m_driver), Filter(second));
  const size_t firstUrbs = first.Urbs().size();
  const size_t secondUrbs = second.Urbs().size();
  EXPECT_EQ(Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).bytes, 608u);
  EXPECT_EQ(first.Urbs().size(), firstUrbs);
  EXPECT_EQ(second.Urbs().size(), secondUrbs + 1);

  // Removing the one that is not the target still ends the link until a start.
  EXPECT_EQ(Remove(first), STATUS_SUCCESS);
  EXPECT_EQ(zokey::DeviceReady(m_driver), 0);
  EXPECT_EQ(zokey::TargetDevice(m_driver), Filter(second));
  EXPECT_EQ(Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).bytes, 0u);
  EXPECT_EQ(second.Urbs().size(), secondUrbs + 1);

  EXPECT_EQ(IoSendPnp(second.Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).bytes, 608u);

  EXPECT_EQ(Remove(second), STATUS_SUCCESS);
  EXPECT_EQ(zokey::DeviceReady(m_driver), 0);
  EXPECT_EQ(zokey::TargetDevice(m_driver), nullptr);
}

TEST_F(ZokeyDriverTest, AStartWithoutATargetNeverReachesAForgottenDevice) {
  FakeLowerDevice& first = Plug();
  FakeLowerDevice& second = Plug();
  EXPECT_EQ(Remove(second), STATUS_SUCCESS);
  // The remaining keyboard is started again, but the target went with the removed one.
  EXPECT_EQ(IoSendPnp(first.Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(zokey::DeviceReady(m_driver), 1);
  const size_t firstUrbs = first.Urbs().size();
  const Reply reply = Ioctl(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.bytes, 0u);
  EXPECT_EQ(first.Urbs().size(), firstUrbs);
}

TEST(ZokeyDriverEntry, TheControlDeviceAndItsLinkLiveFromEntryToUnload) {
  DRIVER_OBJECT* driver = nullptr;
  ASSERT_EQ(IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &driver), STATUS_SUCCESS);
  DEVICE_OBJECT* control = IoLookupDosDevice("\\\\.\\ZOKEY");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->DeviceType, FILE_DEVICE_UNKNOWN);
  EXPECT_EQ(control->Flags & DO_DEVICE_INITIALIZING, 0u);
  EXPECT_EQ(driver->DriverExtension->AddDevice, &zokey::AddDevice);

  // A second instance cannot take the name and leaves the first alone.
  DRIVER_OBJECT* second = nullptr;
  EXPECT_EQ(IoCreateDriver("\\Driver\\zokey2", &zokey::DriverEntry, &second), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(IoLookupDosDevice(kZokeyUserPathNarrow), control);

  IoUnloadDriver(driver);
  EXPECT_EQ(IoLookupDosDevice(kZokeyUserPathNarrow), nullptr);
}

// An instance kept loaded for a keyboard it still holds lends neither that keyboard nor its state to the
// instance loaded after it, and its own last unload leaves the later instance's link alone.
TEST(ZokeyDriverEntry, AnInstanceKeptForItsDevicesSharesNothingWithTheNextOne) {
  FakeLowerDevice keyboard;
  DRIVER_OBJECT* first = nullptr;
  ASSERT_EQ(IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &first), STATUS_SUCCESS);
  ASSERT_EQ(first->DriverExtension->AddDevice(first, keyboard.Device()), STATUS_SUCCESS);
  ASSERT_EQ(IoSendPnp(keyboard.Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
  IoUnloadDriver(first);  // kept: its filter device is still in the keyboard's stack
  EXPECT_EQ(IoLookupDosDevice(kZokeyUserPathNarrow), nullptr);

  DRIVER_OBJECT* second = nullptr;
  ASSERT_EQ(IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &second), STATUS_SUCCESS);
  EXPECT_EQ(zokey::DeviceReady(first), 1);
  EXPECT_EQ(zokey::DeviceReady(second), 0);
  EXPECT_EQ(zokey::TargetDevice(second), nullptr);
  DEVICE_OBJECT* control = IoLookupDosDevice(kZokeyUserPathNarrow);
  ASSERT_NE(control, nullptr);
  const size_t urbs = keyboard.Urbs().size();
  std::vector<uint8_t> table(kZokeyKeyTableSize);
  uint32_t bytes = 99;
  EXPECT_EQ(IoSendDeviceControl(control, IOCTL_ZOKEY_READ_KEYTABLE, nullptr, 0, table.data(),
                                kZokeyKeyTableSize, &bytes),
            STATUS_SUCCESS);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(keyboard.Urbs().size(), urbs);

  EXPECT_EQ(IoSendPnp(keyboard.Device(), IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(zokey::DeviceReady(second), 0);
  IoUnloadDriver(first);
  EXPECT_EQ(IoLookupDosDevice(kZokeyUserPathNarrow), control);
  IoUnloadDriver(second);
  EXPECT_EQ(IoLookupDosDevice(kZokeyUserPathNarrow), nullptr);
}

}  // namespace
}  // namespace j6
