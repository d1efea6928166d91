// Plugging an emulated keyboard in: its listening socket appears as $RUNTIME/usb/04d9-a059-<serial> in
// one step (bound under a hidden name, then renamed into place), so whoever sees the file can connect at
// once. Unplugging removes the file again, but only while it is still this keyboard's.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/runtime/unix_socket.h"

namespace j6::emulator {

class UsbPlug {
 public:
  // Nothing, with *error, when the serial is not valid, the folder cannot be used, or a keyboard with
  // this serial is already plugged in. A socket left behind by an emulator that did not end is replaced.
  static std::unique_ptr<UsbPlug> PlugIn(const std::string& serial, std::string* error);
  ~UsbPlug() { Unplug(); }
  UsbPlug(const UsbPlug&) = delete;
  UsbPlug& operator=(const UsbPlug&) = delete;

  int ListenFd() const { return m_listener.Get(); }
  const std::filesystem::path& Path() const { return m_path; }
  void Unplug();

 private:
  UsbPlug(UniqueFd listener, std::filesystem::path path, dev_t device, ino_t inode);

  UniqueFd m_listener;
  std::filesystem::path m_path;
  dev_t m_device;
  ino_t m_inode;
  bool m_plugged = true;
};

}  // namespace j6::emulator
