#include <gtest/gtest.h>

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

TEST(UsbWire, RequestHeadersRoundTripAndRefuseWhatBreaksTheRules) {
  const ControlSetup setup{0x40, 3, 0x0102, 0x0304, 192};
  uint8_t header[wire::kRequestHeaderSize];
  wire::EncodeRequestHeader(setup, header);
  const uint8_t expected[] = {0x55, 0x53, 0x42, 0x43, 0x40, 3, 0x02, 0x01, 0x04, 0x03, 192, 0};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), header));
  ControlSetup decoded;
  ASSERT_TRUE(wire::DecodeRequestHeader(header, decoded));
  EXPECT_EQ(decoded.requestType, setup.requestType);
  EXPECT_EQ(decoded.request, setup.request);
  EXPECT_EQ(decoded.value, setup.value);
  EXPECT_EQ(decoded.index, setup.index);
  EXPECT_EQ(decoded.length, setup.length);
  EXPECT_EQ(wire::RequestDataSize(decoded), 192u);
  EXPECT_EQ(wire::RequestDataSize({0xC0, 4, 1, 0, 192}), 0u);

  header[0] ^= 0xFF;
  EXPECT_FALSE(wire::DecodeRequestHeader(header, decoded));
  wire::EncodeRequestHeader({0x40, 1, 0, 0, wire::kMaxDataLength + 1}, header);
  EXPECT_FALSE(wire::DecodeRequestHeader(header, decoded));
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
    uint8_t header[wire::kReplyHeaderSize];
    wire::EncodeReplyHeader({c.status, c.actual}, header);
    wire::ReplyHeader reply;
    EXPECT_EQ(wire::DecodeReplyHeader(header, read, reply), c.accepted) << c.status << " " << c.actual;
    if (c.accepted) {
      EXPECT_EQ(wire::ReplyDataSize(read, reply), c.dataFollowing);
    }
  }
  // A write's reply carries no data, whatever length it reports.
  wire::ReplyHeader written{0, 608};
  EXPECT_EQ(wire::ReplyDataSize({0x40, 1, 0, 0, 608}, written), 0u);
}

}  // namespace
}  // namespace j6::usb
