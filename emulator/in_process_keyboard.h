// An emulated keyboard inside the calling process: the same device logic as j6-keyboard, reached by
// direct calls instead of a socket, for tests of the layers above that want a keyboard that answers.
#pragma once

#include <mutex>
#include <string>

#include "emulator/virtual_keyboard.h"
#include "platform/usb/usb_bus.h"
#include "platform/usb/usb_device.h"

namespace j6::emulator {

class InProcessKeyboard final : public usb::IUsbDevice {
 public:
  explicit InProcessKeyboard(std::string serial = "INPROC", KeyboardState state = FactoryState())
      : m_serial(std::move(serial)), m_keyboard(state) {}

  int ControlTransfer(const usb::ControlSetup& setup, uint8_t* data, Deadline deadline) override;
  std::string InterfaceName() const override { return usb::UsbInterfaceName(m_serial); }

  KeyboardState State() const {
    std::lock_guard lock(m_mutex);
    return m_keyboard.State();
  }

 private:
  std::string m_serial;
  mutable std::mutex m_mutex;
  VirtualKeyboard m_keyboard;
};

}  // namespace j6::emulator
