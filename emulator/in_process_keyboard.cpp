#include "emulator/in_process_keyboard.h"

#include <algorithm>

namespace j6::emulator {

int InProcessKeyboard::ControlTransfer(const usb::ControlSetup& setup, uint8_t* data, Deadline) {
  if (setup.length > 0 && data == nullptr) return usb::kUsbErrorInvalidParam;
  const bool in = (setup.requestType & usb::kDirIn) != 0;
  std::lock_guard lock(m_mutex);
  std::span<const uint8_t> out;
  if (!in) out = {data, setup.length};
  const UsbReply reply = m_keyboard.Handle(setup, out);
  if (reply.status != usb::kUsbSuccess) return reply.status;
  if (in) std::copy(reply.data.begin(), reply.data.end(), data);
  return static_cast<int>(reply.actualLength);
}

}  // namespace j6::emulator
