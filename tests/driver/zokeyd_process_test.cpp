// zokeyd as the service meets it: the programs j6-keyboard and zokeyd, and a client opening "\\.\zokey"
// through platform/devio. Tables written through the driver come back; the link follows the keyboard
// out and in; a keyboard that never answers times out and does not stop the host.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/devio/device_io.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/devio/zokey_device_path.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/usb/usb_bus.h"
#include "tests/support/await.h"
#include "tests/support/rig.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Sandbox;

struct Reply {
  bool ok = false;
  NTSTATUS status = STATUS_PENDING;
  uint32_t bytes = 0;
  std::vector<uint8_t> out;
};

Reply Request(devio::IDeviceHandle& handle, uint32_t code, std::vector<uint8_t> in, uint32_t outLength) {
  Reply reply;
  reply.out.assign(outLength, 0);
  reply.ok = handle.DeviceIoControl(code, in.data(), static_cast<uint32_t>(in.size()), reply.out.data(),
                                    outLength, &reply.bytes, Deadline::After(devio::kControlRequestLimit));
  reply.status = handle.LastStatus();
  return reply;
}

std::unique_ptr<Child> StartKeyboard(const std::string& serial, std::vector<std::string> options = {}) {
  options.insert(options.begin(), {"--serial", serial});
  auto keyboard = std::make_unique<Child>(test::BinDir() / "j6-keyboard", options,
                                          Sandbox() / ("keyboard-" + serial + ".log"));
  const auto socket = RuntimeDirPath() / "usb" / ("04d9-a059-" + serial);
  EXPECT_TRUE(test::PollUntil([&] { return std::filesystem::exists(socket); }, 30s)) << keyboard->Log();
  return keyboard;
}

class ZokeydProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureRuntimeDir());
    m_zokeyd = std::make_unique<Child>(test::BinDir() / "zokeyd", std::vector<std::string>{"--emulated-only"},
                                       Sandbox() / "zokeyd.log");
    ASSERT_TRUE(m_zokeyd->Started());
    ASSERT_TRUE(
        test::PollUntil([&] { return (m_handle = m_opener->CreateFile(kZokeyUserPath)) != nullptr; }, 30s))
        << m_zokeyd->Log();
  }

  void TearDown() override {
    m_handle.reset();
    if (m_zokeyd) {
      EXPECT_EQ(m_zokeyd->Stop(), 0) << m_zokeyd->Log();
    }
    EXPECT_FALSE(std::filesystem::exists(RuntimeDirPath() / "zokey"));
  }

  // Once zokeyd has started the keyboard, reads of the key table return it whole.
  bool WaitForKeyboard() {
    return test::PollUntil(
        [&] { return Request(*m_handle, IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).bytes == 608; }, 20s);
  }

  std::unique_ptr<devio::IDeviceOpener> m_opener = devio::CreateDeviceOpener();
  std::unique_ptr<Child> m_zokeyd;
  std::unique_ptr<devio::IDeviceHandle> m_handle;
};

TEST_F(ZokeydProcessTest, TablesTravelToTheKeyboardAndBackAcrossUnplugAndPlug) {
  const auto state = Sandbox() / "zokeyd-keyboard.state";
  std::filesystem::remove(state);

  Reply reply = Request(*m_handle, IOCTL_ZOKEY_READ_KEYTABLE, {}, 608);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.bytes, 0u);  // no keyboard started yet

  auto keyboard = StartKeyboard("ZK1", {"--state", state.string()});
  ASSERT_TRUE(WaitForKeyboard()) << m_zokeyd->Log();

  std::vector<uint8_t> table = Request(*m_handle, IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).out;
  for (size_t i = 0; i < 40; ++i) table[i] = static_cast<uint8_t>(0x50 + i);
  reply = Request(*m_handle, IOCTL_ZOKEY_WRITE_KEYTABLE, table, 0);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.bytes, 0u);
  EXPECT_EQ(Request(*m_handle, IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).out, table);

  std::vector<uint8_t> macro(192);
  for (size_t i = 0; i < macro.size(); ++i) macro[i] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> macroWrite{3};
  macroWrite.insert(macroWrite.end(), macro.begin(), macro.end());
  EXPECT_TRUE(Request(*m_handle, IOCTL_ZOKEY_WRITE_MACRO, macroWrite, 193).ok);
  reply = Request(*m_handle, IOCTL_ZOKEY_READ_MACRO, {3}, 192);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.bytes, 192u);
  EXPECT_EQ(reply.out, macro);

  const std::vector<uint8_t> comb{0xE0, 0x04, 0x05, 0, 0, 0, 0, 0x11};
  std::vector<uint8_t> combWrite{5};
  combWrite.insert(combWrite.end(), comb.begin(), comb.end());
  EXPECT_TRUE(Request(*m_handle, IOCTL_ZOKEY_WRITE_COMB, combWrite, 0).ok);
  reply = Request(*m_handle, IOCTL_ZOKEY_READ_COMB, {5, 0, 0, 0, 0, 0, 0, 0, 0}, 9);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.bytes, 8u);
  EXPECT_EQ(std::vector<uint8_t>(reply.out.begin(), reply.out.begin() + 8), comb);

  // Unplugged: the link ends and requests succeed without effect.
  EXPECT_EQ(keyboard->Stop(), 0);
  EXPECT_TRUE(
      test::PollUntil([&] { return Request(*m_handle, IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).bytes == 0; }, 20s))
      << m_zokeyd->Log();
  reply = Request(*m_handle, IOCTL_ZOKEY_READ_MACRO, {3}, 192);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.bytes, 0u);

  // Plugged in again, with what it kept.
  keyboard = StartKeyboard("ZK1", {"--state", state.string()});
  ASSERT_TRUE(WaitForKeyboard()) << m_zokeyd->Log();
  EXPECT_EQ(Request(*m_handle, IOCTL_ZOKEY_READ_KEYTABLE, {}, 608).out, table);
  EXPECT_EQ(Request(*m_handle, IOCTL_ZOKEY_READ_MACRO, {3}, 192).out, macro);
}

// How long the wait is, bench_link_timing measures; here, that a request ends in the driver's time-out,
// within the caller's own limit, and leaves the host working. (The keyboard's stack does not start, as its
// descriptor is never read, and is tried again meanwhile; requests reach it while a start is tried.)
TEST_F(ZokeydProcessTest, AKeyboardThatNeverAnswersTimesOutAndDoesNotStopTheHost) {
  auto silent = StartKeyboard("ZK2", {"--never-answer"});
  ASSERT_TRUE(test::PollUntil(
      [&] { return Request(*m_handle, IOCTL_ZOKEY_GET_VALUE8, {}, 1).status == STATUS_IO_TIMEOUT; }, 40s))
      << m_zokeyd->Log();
  EXPECT_TRUE(m_handle->Usable());  // the driver answered: the keyboard did not
  EXPECT_TRUE(test::PollUntil(
      [&] {
        return m_zokeyd->Log().find("trying " + usb::UsbInterfaceName("ZK2") + " again") != std::string::npos;
      },
      20s))
      << m_zokeyd->Log();

  // The host is not stuck: the silent keyboard goes, an answering one comes, and requests work.
  EXPECT_EQ(silent->Stop(), 0);
  auto keyboard = StartKeyboard("ZK3");
  ASSERT_TRUE(WaitForKeyboard()) << m_zokeyd->Log();
  EXPECT_TRUE(Request(*m_handle, IOCTL_ZOKEY_SET_RATE, {2}, 0).ok);
}

}  // namespace
}  // namespace j6
