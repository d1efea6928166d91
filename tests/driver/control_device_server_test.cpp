// The control device's socket inside one process: zokey with a fake keyboard below it, served by the
// driver host's server and reached through platform/devio, and the frames the server refuses.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "driver/host/control_device_server.h"
#include "driver/wdm/io_requests.h"
#include "driver/wdm/irp.h"
#include "driver/wdm/usb_physical_device.h"
#include "driver/zokey.h"
#include "platform/devio/device_io.h"
#include "platform/devio/wire.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/devio/zokey_device_path.h"
#include "platform/runtime/runtime_dir.h"
#include "tests/driver/fake_usb_device.h"
#include "tests/support/await.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

Deadline Limit() {
  return Deadline::After(devio::kControlRequestLimit);
}

class ControlDeviceServerTest : public ::testing::Test {
 protected:
  void Load(host::ControlDeviceServerOptions options = {}) {
    const auto runtimeDir = EnsureRuntimeDir();
    ASSERT_TRUE(runtimeDir);
    m_socketPath = *runtimeDir / "zokey";
    m_server = std::make_unique<host::CControlDeviceServer>(*runtimeDir, options);
    wdm::IoSetDosDevicesDirectory(m_server.get());
    ASSERT_EQ(wdm::IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &m_driver), STATUS_SUCCESS);
  }

  void TearDown() override {
    if (m_server) m_server->CloseAll();
    if (m_keyboard != nullptr) {
      wdm::IoSendPnp(m_keyboard, wdm::IRP_MN_REMOVE_DEVICE);
      wdm::DeleteUsbPhysicalDevice(m_keyboard);
    }
    if (m_driver != nullptr) wdm::IoUnloadDriver(m_driver);
    EXPECT_FALSE(std::filesystem::exists(m_socketPath));
    wdm::IoSetDosDevicesDirectory(nullptr);
    m_server.reset();
  }

  void PlugKeyboard() {
    ASSERT_EQ(wdm::CreateUsbPhysicalDevice(m_usb, &m_keyboard), STATUS_SUCCESS);
    ASSERT_EQ(m_driver->DriverExtension->AddDevice(m_driver, m_keyboard), STATUS_SUCCESS);
    ASSERT_EQ(wdm::IoSendPnp(m_keyboard, wdm::IRP_MN_START_DEVICE), STATUS_SUCCESS);
  }

  // A connection that speaks the protocol by hand.
  UniqueFd RawConnection() {
    return ConnectUnixSocket(m_socketPath.string(), Deadline::After(kConnectTimeout));
  }

  // True when the server closed the connection (after whatever it still had to say).
  static bool ClosedByServer(int fd) {
    uint8_t byte = 0;
    return ReadFull(fd, &byte, 1, Deadline::After(5000ms)) == IoResult::Closed;
  }

  std::shared_ptr<test::FakeUsbDevice> m_usb = std::make_shared<test::FakeUsbDevice>();
  std::filesystem::path m_socketPath;
  std::unique_ptr<host::CControlDeviceServer> m_server;
  wdm::DRIVER_OBJECT* m_driver = nullptr;
  wdm::DEVICE_OBJECT* m_keyboard = nullptr;
};

std::vector<uint8_t> RequestFrame(uint32_t code, const std::vector<uint8_t>& input, uint32_t outLength) {
  return devio::wire::EncodeRequest({code, outLength, input});
}

// The next reply on a connection spoken by hand, to a request with room for outLength bytes.
std::optional<devio::wire::Reply> NextReply(int fd, uint32_t outLength, std::vector<uint8_t>& bytes) {
  bytes.assign(devio::wire::kReplyHeaderSize, 0);
  if (ReadFull(fd, bytes.data(), bytes.size(), Deadline::After(5000ms)) != IoResult::Done)
    return std::nullopt;
  devio::wire::Reply reply;
  size_t used = 0;
  if (devio::wire::DecodeReply(bytes, outLength, reply, used) == FrameStatus::kNeedMore) {
    const size_t header = bytes.size();
    bytes.resize(header + LoadLe32(bytes.data() + devio::wire::kRepBytes));
    if (ReadFull(fd, bytes.data() + header, bytes.size() - header, Deadline::After(5000ms)) !=
        IoResult::Done) {
      return std::nullopt;
    }
  }
  if (devio::wire::DecodeReply(bytes, outLength, reply, used) != FrameStatus::kComplete) return std::nullopt;
  return reply;
}

TEST_F(ControlDeviceServerTest, HandlesReachTheDriverThroughTheSocket) {
  Load();
  auto opener = devio::CreateDeviceOpener();
  auto handle = opener->CreateFile(u"\\\\.\\ZOKEY");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(opener->CreateFile(u"\\\\.\\zokey2"), nullptr);
  EXPECT_EQ(opener->CreateFile(u"zokey"), nullptr);
  EXPECT_EQ(opener->CreateFile(u"\\\\.\\..\\zokey"), nullptr);

  std::vector<uint8_t> table(608, 0xEE);
  uint32_t bytes = 99;
  EXPECT_TRUE(
      handle->DeviceIoControl(IOCTL_ZOKEY_READ_KEYTABLE, nullptr, 0, table.data(), 608, &bytes, Limit()));
  EXPECT_EQ(bytes, 0u);  // no keyboard started yet

  PlugKeyboard();
  std::vector<uint8_t> answer(608);
  for (size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(i * 3);
  m_usb->SetAnswer(answer);
  EXPECT_TRUE(
      handle->DeviceIoControl(IOCTL_ZOKEY_READ_KEYTABLE, nullptr, 0, table.data(), 608, &bytes, Limit()));
  EXPECT_EQ(bytes, 608u);
  EXPECT_EQ(table, answer);

  // The service passes one buffer as input and output.
  std::vector<uint8_t> macro(193);
  macro[0] = 3;
  for (size_t i = 1; i < macro.size(); ++i) macro[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> sent(macro.begin() + 1, macro.end());
  EXPECT_TRUE(handle->DeviceIoControl(IOCTL_ZOKEY_WRITE_MACRO, macro.data(), 193, macro.data(), 193, &bytes,
                                      Limit()));
  EXPECT_EQ(bytes, 0u);
  const auto call = m_usb->Calls().back();
  EXPECT_EQ(call.setup.requestType, 0x40);
  EXPECT_EQ(call.setup.request, 3);
  EXPECT_EQ(call.setup.value, 3);
  EXPECT_EQ(call.data, sent);

  EXPECT_FALSE(handle->DeviceIoControl(0x222415, table.data(), 1, table.data(), 1, &bytes, Limit()));
  EXPECT_EQ(handle->LastStatus(), STATUS_NOT_SUPPORTED);
  std::vector<uint8_t> tooLong(4097);
  EXPECT_FALSE(
      handle->DeviceIoControl(IOCTL_ZOKEY_WRITE_KEYTABLE, tooLong.data(), 4097, nullptr, 0, &bytes, Limit()));
  EXPECT_EQ(handle->LastStatus(), STATUS_INVALID_PARAMETER);
  // Refused before sending, so the handle is still in step with the server.
  m_usb->SetResult(usb::kUsbErrorPipe);
  EXPECT_FALSE(handle->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, table.data(), 1, &bytes, Limit()));
  EXPECT_EQ(handle->LastStatus(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(bytes, 0u);
}

// A client killed while the keyboard has not answered yet: its transfer is cancelled at once, not left to
// the bus's time-out, so the next client's request is not held up behind it.
TEST_F(ControlDeviceServerTest, AClientThatGoesAwayMidRequestHasItsTransferCancelled) {
  Load();
  PlugKeyboard();
  m_usb->Hold(true);
  {
    UniqueFd client = RawConnection();
    ASSERT_TRUE(client.Valid());
    const auto frame = RequestFrame(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608);
    ASSERT_EQ(WriteFull(client.Get(), frame.data(), frame.size(), Deadline::After(5000ms)), IoResult::Done);
    m_usb->WaitUntilHeld();
  }
  EXPECT_TRUE(test::PollUntil([&] { return m_usb->Cancels() == 1; }));
  m_usb->WaitUntilReleased();

  m_usb->Hold(false);
  m_usb->SetAnswer(std::vector<uint8_t>(608, 7));
  auto handle = devio::CreateDeviceOpener()->CreateFile(u"\\\\.\\zokey");
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> table(608);
  uint32_t bytes = 0;
  EXPECT_TRUE(
      handle->DeviceIoControl(IOCTL_ZOKEY_READ_KEYTABLE, nullptr, 0, table.data(), 608, &bytes, Limit()));
  EXPECT_EQ(bytes, 608u);
  EXPECT_EQ(m_usb->Cancels(), 1);
}

TEST_F(ControlDeviceServerTest, BadFramesCloseOnlyTheirConnection) {
  Load();
  auto handle = devio::CreateDeviceOpener()->CreateFile(kZokeyUserPath);
  ASSERT_NE(handle, nullptr);

  std::vector<uint8_t> badMagic = RequestFrame(IOCTL_ZOKEY_GET_VALUE8, {}, 1);
  badMagic[0] ^= 0xFF;
  std::vector<uint8_t> tooLongIn = RequestFrame(IOCTL_ZOKEY_GET_VALUE8, {}, 1);
  StoreLe32(tooLongIn.data() + devio::wire::kReqInLength, 4097);
  std::vector<uint8_t> tooLongOut = RequestFrame(IOCTL_ZOKEY_GET_VALUE8, {}, 4097);
  std::vector<uint8_t> hugeIn = RequestFrame(IOCTL_ZOKEY_GET_VALUE8, {}, 1);
  StoreLe32(hugeIn.data() + devio::wire::kReqInLength, 0xFFFFFFFF);
  for (const auto& frame : {badMagic, tooLongIn, tooLongOut, hugeIn}) {
    UniqueFd raw = RawConnection();
    ASSERT_TRUE(raw.Valid());
    ASSERT_EQ(WriteFull(raw.Get(), frame.data(), frame.size(), Deadline::After(1000ms)), IoResult::Done);
    EXPECT_TRUE(ClosedByServer(raw.Get()));
  }
  {
    UniqueFd halfFrame = RawConnection();
    const auto frame = RequestFrame(IOCTL_ZOKEY_WRITE_KEYTABLE, std::vector<uint8_t>(608), 0);
    ASSERT_EQ(WriteFull(halfFrame.Get(), frame.data(), 300, Deadline::After(1000ms)), IoResult::Done);
  }

  // Two requests in one write get two replies, in order.
  UniqueFd pipelined = RawConnection();
  auto frames = RequestFrame(IOCTL_ZOKEY_READ_KEYTABLE, {}, 608);
  const auto second = RequestFrame(0x222415, {1}, 1);
  frames.insert(frames.end(), second.begin(), second.end());
  ASSERT_EQ(WriteFull(pipelined.Get(), frames.data(), frames.size(), Deadline::After(1000ms)),
            IoResult::Done);
  std::vector<uint8_t> bytes;
  auto reply = NextReply(pipelined.Get(), 608, bytes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, STATUS_SUCCESS);
  EXPECT_EQ(reply->output.size(), 0u);
  reply = NextReply(pipelined.Get(), 1, bytes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, STATUS_NOT_SUPPORTED);

  uint8_t value = 0;
  uint32_t returned = 0;
  EXPECT_TRUE(handle->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, &returned, Limit()));
}

TEST_F(ControlDeviceServerTest, ConnectionsOfAnotherUserAreClosed) {
  host::ControlDeviceServerOptions options;
  options.allowedUid = ::getuid() + 1;
  Load(options);
  auto handle = devio::CreateDeviceOpener()->CreateFile(kZokeyUserPath);
  ASSERT_NE(handle, nullptr);  // the socket accepts before the server looks at the peer
  uint8_t value = 0;
  uint32_t bytes = 0;
  EXPECT_FALSE(handle->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, &bytes, Limit()));
  EXPECT_EQ(handle->LastStatus(), STATUS_PIPE_BROKEN);
  EXPECT_FALSE(handle->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, &bytes, Limit()));
}

TEST_F(ControlDeviceServerTest, SurplusConnectionsAreClosedUntilOthersEnd) {
  host::ControlDeviceServerOptions options;
  options.maxConnections = 2;
  Load(options);
  auto opener = devio::CreateDeviceOpener();
  uint8_t value = 0;
  uint32_t bytes = 0;
  auto first = opener->CreateFile(kZokeyUserPath);
  auto second = opener->CreateFile(kZokeyUserPath);
  ASSERT_TRUE(first->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, &bytes, Limit()));
  ASSERT_TRUE(second->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, &bytes, Limit()));
  auto third = opener->CreateFile(kZokeyUserPath);
  EXPECT_FALSE(third->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, &bytes, Limit()));
  EXPECT_EQ(third->LastStatus(), STATUS_PIPE_BROKEN);

  first.reset();
  bool served = false;
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       !served && std::chrono::steady_clock::now() < deadline;) {
    auto again = opener->CreateFile(kZokeyUserPath);
    served = again->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, &bytes, Limit());
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

TEST(ControlDeviceServerLink, ASocketLeftBehindIsReplacedAndALiveOneIsNot) {
  const auto runtimeDir = EnsureRuntimeDir();
  ASSERT_TRUE(runtimeDir);
  const auto path = (*runtimeDir / "zokey").string();
  { UniqueFd stale = ListenUnixSocket(path); }  // closed without removing the file
  ASSERT_TRUE(std::filesystem::exists(path));

  host::CControlDeviceServer server(*runtimeDir);
  wdm::IoSetDosDevicesDirectory(&server);
  wdm::DRIVER_OBJECT* driver = nullptr;
  ASSERT_EQ(wdm::IoCreateDriver("\\Driver\\zokey", &zokey::DriverEntry, &driver), STATUS_SUCCESS);
  EXPECT_NE(devio::CreateDeviceOpener()->CreateFile(kZokeyUserPath), nullptr);

  // A second host finds the socket served and does not take it over.
  host::CControlDeviceServer other(*runtimeDir);
  wdm::IoSetDosDevicesDirectory(&other);
  EXPECT_EQ(other.LinkCreated("zokey", nullptr), STATUS_OBJECT_NAME_COLLISION);
  wdm::IoSetDosDevicesDirectory(&server);
  EXPECT_NE(devio::CreateDeviceOpener()->CreateFile(kZokeyUserPath), nullptr);

  server.CloseAll();
  wdm::IoUnloadDriver(driver);
  wdm::IoSetDosDevicesDirectory(nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A driver of the test's own whose entry creates its device and link, and, before it has finished, has a
// client connect and ask something: the client waits in the socket's queue until the entry is done.
namespace probe {
std::filesystem::path socketPath;
UniqueFd client;
bool answeredDuringEntry = true;

NTSTATUS Complete(wdm::DEVICE_OBJECT* /*device*/, wdm::IRP* irp) {
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->IoStatus.Information = 0;
  wdm::IoCompleteRequest(irp, wdm::IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS Entry(wdm::DRIVER_OBJECT* driver, std::string_view /*registryPath*/) {
  wdm::DEVICE_OBJECT* device = nullptr;
  NTSTATUS status =
      wdm::IoCreateDevice(driver, 0, "\\Device\\probe", wdm::FILE_DEVICE_UNKNOWN, 0, false, &device);
  if (!NT_SUCCESS(status)) return status;
  status = wdm::IoCreateSymbolicLink("\\DosDevices\\probe", "\\Device\\probe");
  if (!NT_SUCCESS(status)) return status;
  client = ConnectUnixSocket(socketPath.string(), Deadline::Now());
  const auto frame = devio::wire::EncodeRequest({IOCTL_ZOKEY_GET_VALUE8, 1, {}});
  WriteFull(client.Get(), frame.data(), frame.size(), Deadline::Now());
  uint8_t byte = 0;
  answeredDuringEntry = ReadFull(client.Get(), &byte, 1, Deadline::Now()) != IoResult::TimedOut;
  // Its handlers only now, as a driver sets them up after creating its device.
  driver->MajorFunction[wdm::IRP_MJ_CREATE] = &Complete;
  driver->MajorFunction[wdm::IRP_MJ_CLOSE] = &Complete;
  driver->MajorFunction[wdm::IRP_MJ_CLEANUP] = &Complete;
  driver->MajorFunction[wdm::IRP_MJ_DEVICE_CONTROL] = &Complete;
  driver->DriverUnload = [](wdm::DRIVER_OBJECT* object) {
    wdm::IoDeleteSymbolicLink("\\DosDevices\\probe");
    wdm::IoDeleteDevice(object->DeviceObject);
  };
  return STATUS_SUCCESS;
}
}  // namespace probe

TEST(ControlDeviceServerLink, ALinkIsServedOnlyOnceTheDriversEntryHasFinished) {
  const auto runtimeDir = EnsureRuntimeDir();
  ASSERT_TRUE(runtimeDir);
  probe::socketPath = *runtimeDir / "probe";
  host::CControlDeviceServer server(*runtimeDir);
  wdm::IoSetDosDevicesDirectory(&server);
  wdm::DRIVER_OBJECT* driver = nullptr;
  ASSERT_EQ(wdm::IoCreateDriver("\\Driver\\probe", &probe::Entry, &driver), STATUS_SUCCESS);
  ASSERT_TRUE(probe::client.Valid());
  EXPECT_FALSE(probe::answeredDuringEntry);

  // The connection made during the entry is served now, not dropped.
  uint8_t reply[devio::wire::kReplyHeaderSize + 1] = {};
  ASSERT_EQ(ReadFull(probe::client.Get(), reply, devio::wire::kReplyHeaderSize, Deadline::After(5000ms)),
            IoResult::Done);
  devio::wire::Reply decoded;
  size_t used = 0;
  ASSERT_EQ(devio::wire::DecodeReply({reply, devio::wire::kReplyHeaderSize}, 1, decoded, used),
            FrameStatus::kComplete);
  EXPECT_EQ(decoded.status, STATUS_SUCCESS);
  probe::client.Reset();

  server.CloseAll();
  wdm::IoUnloadDriver(driver);
  wdm::IoSetDosDevicesDirectory(nullptr);
  EXPECT_FALSE(std::filesystem::exists(probe::socketPath));
}

}  // namespace
}  // namespace j6
