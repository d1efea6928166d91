#include "emulator/virtual_keyboard.h"

#include <gtest/gtest.h>

#include <numeric>

namespace j6::emulator {
namespace {

using usb::ControlSetup;

constexpr uint8_t kOut = 0x40;
constexpr uint8_t kIn = 0xC0;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

UsbReply Write(VirtualKeyboard& keyboard, uint8_t request, uint16_t value, const std::vector<uint8_t>& data) {
  return keyboard.Handle({kOut, request, value, 0, static_cast<uint16_t>(data.size())}, data);
}

UsbReply Read(VirtualKeyboard& keyboard, uint8_t request, uint16_t value, uint16_t length) {
  return keyboard.Handle({kIn, request, value, 0, length}, {});
}

TEST(VirtualKeyboard, StartsWithTheFactoryTableAndAnswersWithIt) {
  VirtualKeyboard keyboard;
  const UsbReply reply = Read(keyboard, kReadKeyTable, 0, 608);
  ASSERT_EQ(reply.status, 0);
  EXPECT_EQ(reply.actualLength, 608u);
  EXPECT_TRUE(std::equal(reply.data.begin(), reply.data.end(), FactoryKeyTable().begin()));
  EXPECT_EQ(Read(keyboard, kGetValue13, 0, 1).data, std::vector<uint8_t>{8});
}

TEST(VirtualKeyboard, TablesWrittenAreReadBack) {
  VirtualKeyboard keyboard;
  const auto table = Pattern(608, 1);
  const UsbReply written = Write(keyboard, kWriteKeyTable, 0, table);
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.actualLength, 608u);
  EXPECT_EQ(Read(keyboard, kReadKeyTable, 0, 608).data, table);

  // Macro numbers are one byte and all of them are kept apart, including 0 and 255.
  for (uint16_t number : {0, 1, 11, 255}) {
    EXPECT_EQ(Write(keyboard, kWriteMacro, number, Pattern(192, static_cast<uint8_t>(number))).status, 0);
  }
  for (uint16_t number : {0, 1, 11, 255}) {
    EXPECT_EQ(Read(keyboard, kReadMacro, number, 192).data, Pattern(192, static_cast<uint8_t>(number)))
        << number;
  }
  EXPECT_EQ(Read(keyboard, kReadMacro, 2, 192).data, std::vector<uint8_t>(192, 0));

  for (uint16_t number = 1; number <= 8; ++number) {
    EXPECT_EQ(
        Write(keyboard, kWriteCombination, number, Pattern(8, static_cast<uint8_t>(10 * number))).status, 0);
  }
  for (uint16_t number = 1; number <= 8; ++number) {
    EXPECT_EQ(Read(keyboard, kReadCombination, number, 8).data,
              Pattern(8, static_cast<uint8_t>(10 * number)));
  }
}

TEST(VirtualKeyboard, ValueRequestsStoreWhatTheirReadersReturn) {
  VirtualKeyboard keyboard;
  struct Case {
    uint8_t set;
    uint8_t get;
    uint16_t value;
  };
  for (const Case& c : {Case{kSetValue7, kGetValue8, 0x5A}, Case{kSetValue9, kGetValue10, 0xA5},
                        Case{kSetRate, kGetValue13, 2}}) {
    const UsbReply set = keyboard.Handle({kOut, c.set, c.value, 0, 0}, {});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.actualLength, 0u);
    EXPECT_EQ(Read(keyboard, c.get, 0, 1).data, std::vector<uint8_t>{static_cast<uint8_t>(c.value)})
        << int(c.set);
  }
  const UsbReply word = Read(keyboard, kGetWord11, 0, 2);
  EXPECT_EQ(word.status, 0);
  EXPECT_EQ(word.data, (std::vector<uint8_t>{0x00, 0x01}));
  EXPECT_EQ(keyboard.State().value7, 0x5A);
  EXPECT_EQ(keyboard.State().value9, 0xA5);
  EXPECT_EQ(keyboard.State().rateCode, 2);
}

TEST(VirtualKeyboard, GivesItsDeviceDescriptorInWholeOrInPart) {
  VirtualKeyboard keyboard;
  const UsbReply full = keyboard.Handle({0x80, 6, 0x0100, 0, 64}, {});
  ASSERT_EQ(full.status, 0);
  ASSERT_EQ(full.data.size(), 18u);
  EXPECT_EQ(full.data[0], 18);
  EXPECT_EQ(full.data[1], 1);
  EXPECT_EQ(full.data[8] | (full.data[9] << 8), 0x04D9);
  EXPECT_EQ(full.data[10] | (full.data[11] << 8), 0xA059);

  const UsbReply head = keyboard.Handle({0x80, 6, 0x0100, 0, 8}, {});
  EXPECT_EQ(head.actualLength, 8u);
  EXPECT_EQ(head.data, std::vector<uint8_t>(full.data.begin(), full.data.begin() + 8));
}

TEST(VirtualKeyboard, StallsEverythingOutsideItsRequests) {
  struct Case {
    const char* what;
    ControlSetup setup;
  };
  const Case cases[] = {
      {"key table one byte short", {kOut, 1, 0, 0, 607}},
      {"key table read one byte long", {kIn, 2, 0, 0, 609}},
      {"key table write in the read direction", {kIn, 1, 0, 0, 608}},
      {"key table read in the write direction", {kOut, 2, 0, 0, 608}},
      {"key table with a value", {kOut, 1, 1, 0, 608}},
      {"key table with an index", {kOut, 1, 0, 1, 608}},
      {"macro number 256", {kOut, 3, 256, 0, 192}},
      {"macro block short", {kOut, 3, 1, 0, 191}},
      {"macro read number 256", {kIn, 4, 256, 0, 192}},
      {"combination 0", {kOut, 5, 0, 0, 8}},
      {"combination 9", {kOut, 5, 9, 0, 8}},
      {"combination read 0", {kIn, 6, 0, 0, 8}},
      {"combination read 9", {kIn, 6, 9, 0, 8}},
      {"combination block long", {kOut, 5, 1, 0, 9}},
      {"value 7 above a byte", {kOut, 7, 256, 0, 0}},
      {"value 7 with data", {kOut, 7, 1, 0, 1}},
      {"rate with data", {kOut, 12, 1, 0, 1}},
      {"value 8 two bytes", {kIn, 8, 0, 0, 2}},
      {"word 11 one byte", {kIn, 11, 0, 0, 1}},
      {"request 0", {kOut, 0, 0, 0, 0}},
      {"request 14", {kIn, 14, 0, 0, 1}},
      {"request 255", {kOut, 255, 0, 0, 0}},
      {"class request", {0x21, 9, 0x0200, 0, 1}},
      {"vendor request to an interface", {0x41, 1, 0, 0, 608}},
      {"standard GET_STATUS", {0x80, 0, 0, 0, 2}},
      {"string descriptor", {0x80, 6, 0x0300, 0, 255}},
      {"configuration descriptor", {0x80, 6, 0x0200, 0, 9}},
  };
  VirtualKeyboard keyboard;
  const KeyboardState before = keyboard.State();
  for (const Case& c : cases) {
    const std::vector<uint8_t> data((c.setup.requestType & 0x80) != 0 ? 0 : c.setup.length, 0xEE);
    const UsbReply reply = keyboard.Handle(c.setup, data);
    EXPECT_EQ(reply.status, usb::kUsbErrorPipe) << c.what;
    EXPECT_TRUE(reply.data.empty()) << c.what;
  }
  EXPECT_EQ(keyboard.State(), before);
}

TEST(VirtualKeyboard, AWriteTheFlashRefusesIsRefusedAndChangesNothing) {
  int saves = 0;
  bool flashWorks = true;
  VirtualKeyboard keyboard(FactoryState(), [&](const KeyboardState&) {
    ++saves;
    return flashWorks;
  });
  EXPECT_EQ(Write(keyboard, kWriteCombination, 1, Pattern(8, 1)).status, 0);
  EXPECT_EQ(saves, 1);

  flashWorks = false;
  EXPECT_EQ(Write(keyboard, kWriteCombination, 1, Pattern(8, 50)).status, usb::kUsbErrorPipe);
  EXPECT_EQ(Read(keyboard, kReadCombination, 1, 8).data, Pattern(8, 1));
  EXPECT_EQ(keyboard.Handle({kOut, kSetRate, 1, 0, 0}, {}).status, usb::kUsbErrorPipe);
  EXPECT_EQ(keyboard.State().rateCode, 8);

  // Reads never touch the flash.
  saves = 0;
  Read(keyboard, kReadKeyTable, 0, 608);
  EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace j6::emulator
