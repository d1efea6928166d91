// The client side of "\\.\zokey" against a server that misbehaves: a reply that claims more bytes than
// the caller has room for must never be written into the caller's buffer.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>
#include <vector>

#include "platform/devio/device_io.h"
#include "platform/devio/wire.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_socket.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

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
  const auto runtimeDir = EnsureRuntimeDir();
  ASSERT_TRUE(runtimeDir);
  const std::string path = (*runtimeDir / "zokey").string();
  std::filesystem::remove(path);
  UniqueFd listener = ListenUnixSocket(path);
  ASSERT_TRUE(listener.Valid());

  std::thread server([&] {
    UniqueFd client(::accept(listener.Get(), nullptr, nullptr));
    uint8_t request[devio::wire::kRequestHeaderSize];
    ASSERT_EQ(ReadFull(client.Get(), request, sizeof request, 5000ms), IoResult::Done);
    std::vector<uint8_t> reply(devio::wire::kReplyHeaderSize + 8, 0x77);
    devio::wire::EncodeReplyHeader({STATUS_SUCCESS, 8}, reply.data());  // asked for 4
    WriteFull(client.Get(), reply.data(), reply.size(), 5000ms);
    uint8_t byte = 0;
    ReadFull(client.Get(), &byte, 1, 5000ms);  // until the client hangs up
  });

  auto handle = devio::CreateDeviceOpener()->CreateFile(u"\\\\.\\zokey");
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> output(4, 0);
  uint32_t bytes = 99;
  EXPECT_FALSE(handle->DeviceIoControl(0x222418, nullptr, 0, output.data(), 4, &bytes));
  EXPECT_EQ(handle->LastStatus(), STATUS_PIPE_BROKEN);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(output, std::vector<uint8_t>(4, 0));
  EXPECT_FALSE(handle->DeviceIoControl(0x222418, nullptr, 0, output.data(), 4, &bytes));
  handle.reset();
  server.join();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace j6
