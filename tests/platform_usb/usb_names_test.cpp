#include <gtest/gtest.h>

#include "platform/byte_order.h"
#include "platform/usb/usb_bus.h"
#include "platform/usb/wire.h"

namespace j6::usb {
namespace {

TEST(UsbNames, InterfaceNamesAreSpelledAsOnWindows) {
  EXPECT_EQ(UsbInterfaceName("EMU0001"),
            "\\\\?\\USB#VID_04D9&PID_A059#EMU0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  EXPECT_EQ(HidInterfaceName("EMU0001"), "\\\\?\\HID#VID_04D9&PID_A059#EMU0001");
  const UsbDeviceInfo info = MakeDeviceInfo("X1", true);
  EXPECT_EQ(info.serial, "X1");
  EXPECT_EQ(info.usbInterfaceName, UsbInterfaceName("X1"));
  EXPECT_EQ(info.hidInterfaceName, HidInterfaceName("X1"));
  EXPECT_TRUE(info.emulated);
}

TEST(UsbNames, TheIdentityIsFoundInAnyCase) {
  EXPECT_TRUE(HasKeyboardIdentity(UsbInterfaceName("A")));
  EXPECT_TRUE(HasKeyboardIdentity(HidInterfaceName("A")));
  EXPECT_TRUE(HasKeyboardIdentity("\\\\?\\hid#vid_04d9&pid_a059&mi_01#7&1"));
  EXPECT_FALSE(HasKeyboardIdentity("\\\\?\\USB#VID_04D9&PID_A058#A"));
  EXPECT_FALSE(HasKeyboardIdentity("\\\\?\\USB#VID_046D&PID_C31C#A"));
  EXPECT_FALSE(HasKeyboardIdentity("VID_04D9&PID_A05"));
  EXPECT_FALSE(HasKeyboardIdentity(""));
}

TEST(UsbNames, SerialsAreLimitedToSafeCharacters) {
  const std::string good[] = {"A", "EMU0001", "1-2.3", "a_b", std::string(64, 'x')};
  for (const std::string& serial : good) EXPECT_TRUE(IsValidSerial(serial)) << serial;
  const std::string bad[] = {"", std::string(65, 'x'), "a#b", "a/b", "a b", "a\\b", "\xC3\xA9"};
  for (const std::string& serial : bad) EXPECT_FALSE(IsValidSerial(serial)) << serial;
  EXPECT_EQ(wire::SocketFileName("EMU0001"), "04d9-a059-EMU0001");
}

TEST(UsbWire, RequestsRoundTripAndArriveOnlyWhenWhole) {
  const ControlSetup setup{0x40, 3, 0x0102, 0x0304, 8};
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> bytes = wire::EncodeRequest({setup, data});
  const uint8_t header[] = {0x55, 0x53, 0x42, 0x43, 0x40, 3, 0x02, 0x01, 0x04, 0x03, 8, 0};
  ASSERT_EQ(bytes.size(), sizeof header + data.size());
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), bytes.begin()));
  wire::Request request;
  size_t used = 0;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_EQ(wire::DecodeRequest(std::span(bytes).first(cut), request, used), FrameStatus::kNeedMore) << cut;
  }
  // A second request behind the first is left for the next decode; a read carries no data, however long.
  const std::vector<uint8_t> read = wire::EncodeRequest({{0xC0, 2, 0, 0, 608}, {}});
  EXPECT_EQ(read.size(), wire::kRequestHeaderSize);
  bytes.insert(bytes.end(), read.begin(), read.end());
  ASSERT_EQ(wire::DecodeRequest(bytes, request, used), FrameStatus::kComplete);
  EXPECT_EQ(used, sizeof header + data.size());
  EXPECT_EQ(request.setup.requestType, setup.requestType);
  EXPECT_EQ(request.setup.request, setup.request);
  EXPECT_EQ(request.setup.value, setup.value);
  EXPECT_EQ(request.setup.index, setup.index);
  EXPECT_EQ(request.setup.length, setup.length);
  EXPECT_EQ(std::vector<uint8_t>(request.data.begin(), request.data.end()), data);
  ASSERT_EQ(wire::DecodeRequest(std::span(bytes).subspan(used), request, used), FrameStatus::kComplete);
  EXPECT_EQ(request.setup.length, 608);
  EXPECT_TRUE(request.data.empty());
}

TEST(UsbWire, ABrokenRequestIsRefusedAsSoonAsItsHeaderIsWhole) {
  std::vector<uint8_t> badMagic = wire::EncodeRequest({{0x40, 1, 0, 0, 0}, {}});
  badMagic[0] ^= 1;
  std::vector<uint8_t> tooLong = wire::EncodeRequest({{0x40, 1, 0, 0, 0}, {}});
  StoreLe16(tooLong.data() + wire::kReqLength, wire::kMaxDataLength + 1);
  std::vector<uint8_t> tooLongRead = wire::EncodeRequest({{0xC0, 2, 0, 0, 0}, {}});
  StoreLe16(tooLongRead.data() + wire::kReqLength, 0xFFFF);
  wire::Request request;
  size_t used = 0;
  for (const auto& bytes : {badMagic, tooLong, tooLongRead}) {
    EXPECT_EQ(wire::DecodeRequest(bytes, request, used), FrameStatus::kMalformed);
  }
  // The largest allowed data stage is still a frame.
  const auto largest =
      wire::EncodeRequest({{0x40, 1, 0, 0, wire::kMaxDataLength}, std::vector<uint8_t>(4096)});
  EXPECT_EQ(largest.size(), wire::kMaxRequestSize);
  EXPECT_EQ(wire::DecodeRequest(largest, request, used), FrameStatus::kComplete);
}

TEST(UsbWire, RepliesMustFitTheRequestTheyAnswer) {
  const ControlSetup read{0xC0, 2, 0, 0, 608};
  struct Case {
    int32_t status;
    uint32_t actual;
    bool accepted;
    size_t dataFollowing;
  };
  for (const Case& c :
       {Case{0, 608, true, 608}, Case{0, 8, true, 8}, Case{0, 609, false, 0}, Case{kUsbErrorPipe, 0, true, 0},
        Case{kUsbErrorPipe, 4, false, 0}, Case{1, 0, false, 0}}) {
    const std::vector<uint8_t> data(c.dataFollowing, 0x5A);
    std::vector<uint8_t> bytes = wire::EncodeReply({c.status, c.actual, data});
    wire::Reply reply;
    size_t used = 0;
    const FrameStatus status = wire::DecodeReply(bytes, read, reply, used);
    EXPECT_EQ(status, c.accepted ? FrameStatus::kComplete : FrameStatus::kMalformed)
        << c.status << " " << c.actual;
    if (c.accepted) {
      EXPECT_EQ(reply.data.size(), c.dataFollowing);
      EXPECT_EQ(used, bytes.size());
      // Not complete without its data.
      bytes.pop_back();
      if (c.dataFollowing > 0) {
        EXPECT_EQ(wire::DecodeReply(bytes, read, reply, used), FrameStatus::kNeedMore);
      }
    }
  }
  // A write's reply carries no data, whatever length it reports.
  const auto written = wire::EncodeReply({0, 608, {}});
  wire::Reply reply;
  size_t used = 0;
  ASSERT_EQ(wire::DecodeReply(written, {0x40, 1, 0, 0, 608}, reply, used), FrameStatus::kComplete);
  EXPECT_TRUE(reply.data.empty());
  EXPECT_EQ(reply.actualLength, 608u);
}

}  // namespace
}  // namespace j6::usb
