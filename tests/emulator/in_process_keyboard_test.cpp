#include "emulator/in_process_keyboard.h"

#include <gtest/gtest.h>

namespace j6::emulator {
namespace {

using namespace std::chrono_literals;

TEST(InProcessKeyboard, AnswersTransfersLikeTheEmulatorProgram) {
  InProcessKeyboard keyboard("DIRECT");
  EXPECT_EQ(keyboard.InterfaceName(), usb::UsbInterfaceName("DIRECT"));

  uint8_t block[8] = {0, 0xE2, 0, 0x2B, 0, 0, 0, 0};
  EXPECT_EQ(keyboard.ControlTransfer({0x40, 5, 4, 0, 8}, block, Deadline::After(1000ms)), 8);
  uint8_t back[8] = {};
  EXPECT_EQ(keyboard.ControlTransfer({0xC0, 6, 4, 0, 8}, back, Deadline::After(1000ms)), 8);
  EXPECT_TRUE(std::equal(std::begin(block), std::end(block), back));
  EXPECT_EQ(keyboard.State().combinations[3][3], 0x2B);

  uint8_t table[608] = {};
  EXPECT_EQ(keyboard.ControlTransfer({0xC0, 2, 0, 0, 607}, table, Deadline::After(1000ms)),
            usb::kUsbErrorPipe);
  EXPECT_EQ(keyboard.ControlTransfer({0xC0, 2, 0, 0, 608}, nullptr, Deadline::After(1000ms)),
            usb::kUsbErrorInvalidParam);
  EXPECT_EQ(keyboard.ControlTransfer({0xC0, 2, 0, 0, 608}, table, Deadline::After(1000ms)), 608);
  EXPECT_EQ(table[147 * 4], 0x70);
}

}  // namespace
}  // namespace j6::emulator
