// The client side of "\\.\zokey" against a server that misbehaves: a reply that claims more bytes than
// the caller has room for must never be written into the caller's buffer.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>
#include <vector>

#include "platform/devio/device_io.h"
#include "platform/devio/wire.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_socket.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

Deadline Limit() {
  return Deadline::After(devio::kControlRequestLimit);
}

// A driver host by hand: it listens at $RUNTIME/zokey and the test plays its side of one connection.
class HandMadeHost {
 public:
  HandMadeHost() {
    const auto runtimeDir = EnsureRuntimeDir();
    EXPECT_TRUE(runtimeDir);
    m_path = (*runtimeDir / "zokey").string();
    std::filesystem::remove(m_path);
    m_listener = ListenUnixSocket(m_path);
    EXPECT_TRUE(m_listener.Valid());
  }
  ~HandMadeHost() { std::filesystem::remove(m_path); }

  int Accept() {
    m_client = UniqueFd(::accept(m_listener.Get(), nullptr, nullptr));
    return m_client.Get();
  }

 private:
  std::string m_path;
  UniqueFd m_listener;
  UniqueFd m_client;
};

TEST(DeviceIo, NamesMapToSocketsOnlyInTheDeviceForm) {
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\.\\zokey"), "zokey");
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\.\\ZoKey"), "zokey");
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\.\\"), "");
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\?\\zokey"), "");
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\.\\usb/04d9"), "");
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\.\\..\\x"), "");
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\.\\zok\u00e9y"), "");
  EXPECT_EQ(devio::SocketNameForPath(u"\\\\.\\" + std::u16string(65, u'a')), "");
}

TEST(DeviceIo, AReplyLongerThanAskedBreaksTheHandleAndWritesNothing) {
  HandMadeHost host;
  std::thread server([&] {
    const int client = host.Accept();
    uint8_t request[devio::wire::kRequestHeaderSize];
    ASSERT_EQ(ReadFull(client, request, sizeof request, Deadline::After(5000ms)), IoResult::Done);
    const std::vector<uint8_t> output(8, 0x77);
    const auto reply = devio::wire::EncodeReply({STATUS_SUCCESS, output});  // asked for 4
    WriteFull(client, reply.data(), reply.size(), Deadline::After(5000ms));
    uint8_t byte = 0;
    ReadFull(client, &byte, 1, Deadline::After(5000ms));  // until the client hangs up
  });

  auto handle = devio::CreateDeviceOpener()->CreateFile(u"\\\\.\\zokey");
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> output(4, 0);
  uint32_t bytes = 99;
  EXPECT_FALSE(handle->DeviceIoControl(0x222418, nullptr, 0, output.data(), 4, &bytes, Limit()));
  EXPECT_EQ(handle->LastStatus(), STATUS_PIPE_BROKEN);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(output, std::vector<uint8_t>(4, 0));
  EXPECT_FALSE(handle->DeviceIoControl(0x222418, nullptr, 0, output.data(), 4, &bytes, Limit()));
  handle.reset();
  server.join();
}

// A host that takes a request and does not answer (stopped, say) holds its caller until the deadline and
// no longer; the handle then takes no request, and shows when the host answers at last.
TEST(DeviceIo, AHostThatDoesNotAnswerByTheDeadlineLeavesTheHandleWaitingForItsAnswer) {
  ManualClock clock;
  ScopedClock useIt(clock);
  HandMadeHost host;
  auto handle = devio::CreateDeviceOpener()->CreateFile(u"\\\\.\\zokey");
  ASSERT_NE(handle, nullptr);
  const int client = host.Accept();

  uint8_t value = 0;
  bool ok = true;
  std::thread caller(
      [&] { ok = handle->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, nullptr, Limit()); });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  EXPECT_EQ(clock.Waits().front(), Deadline::At(clock.Now() + devio::kControlRequestLimit));
  clock.Advance(devio::kControlRequestLimit - 1ms);
  ASSERT_TRUE(clock.AwaitTimedWaits(1));  // still waiting
  clock.Advance(1ms);
  caller.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(handle->LastStatus(), STATUS_IO_TIMEOUT);
  EXPECT_FALSE(handle->Usable());
  EXPECT_FALSE(handle->HostResponded());

  // Nothing more goes out while the answer is owed.
  EXPECT_FALSE(handle->DeviceIoControl(IOCTL_ZOKEY_GET_VALUE8, nullptr, 0, &value, 1, nullptr, Limit()));
  EXPECT_EQ(handle->LastStatus(), STATUS_PIPE_BROKEN);
  uint8_t request[devio::wire::kRequestHeaderSize];
  ASSERT_EQ(ReadFull(client, request, sizeof request, Deadline::Now()), IoResult::Done);
  EXPECT_EQ(ReadFull(client, request, 1, Deadline::Now()), IoResult::TimedOut);

  const uint8_t late = 5;
  const auto reply = devio::wire::EncodeReply({STATUS_SUCCESS, {&late, 1}});
  ASSERT_EQ(WriteFull(client, reply.data(), reply.size(), Deadline::Now()), IoResult::Done);
  EXPECT_TRUE(handle->HostResponded());
  EXPECT_EQ(value, 0);  // a late answer is never taken for another request's
}

}  // namespace
}  // namespace j6
