// The client end of an emulated keyboard: each control transfer is one request frame and one reply frame
// over the keyboard's socket.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime/frame_reader.h"
#include "platform/runtime/unix_socket.h"
#include "platform/usb/usb_device.h"
#include "platform/usb/wire.h"

namespace j6::usb {

class SocketUsbDevice final : public IUsbDevice {
 public:
  // Connects to the socket at path; null (and *error) when nobody answers there.
  static std::unique_ptr<SocketUsbDevice> Open(const std::string& path, const std::string& serial,
                                               int* error);

  int ControlTransfer(const ControlSetup& setup, uint8_t* data, Deadline deadline) override;
  std::string InterfaceName() const override;
  void CancelTransfer() override;

 private:
  SocketUsbDevice(std::string path, std::string serial, UniqueFd fd);
  int Exchange(const ControlSetup& setup, uint8_t* data, Deadline deadline);
  void DropConnection();

  const std::string m_path;
  const std::string m_serial;
  std::mutex m_transferMutex;  // one transfer at a time, as on a real default pipe
  std::mutex m_stateMutex;     // guards the fields below against CancelTransfer
  UniqueFd m_fd;
  FrameReader m_reader{wire::kMaxReplySize};  // of the current connection
  bool m_inFlight = false;
  bool m_cancelled = false;
  bool m_gone = false;  // the emulator closed the connection: this device was unplugged
};

}  // namespace j6::usb
