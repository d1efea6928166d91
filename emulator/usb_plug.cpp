#include "emulator/usb_plug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime/runtime_dir.h"
#include "platform/usb/usb_bus.h"
#include "platform/usb/wire.h"

namespace j6::emulator {

UsbPlug::UsbPlug(UniqueFd listener, std::filesystem::path path, dev_t device, ino_t inode)
    : m_listener(std::move(listener)), m_path(std::move(path)), m_device(device), m_inode(inode) {}

std::unique_ptr<UsbPlug> UsbPlug::PlugIn(const std::string& serial, std::string* error) {
  auto fail = [&](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return nullptr;
  };
  if (!usb::IsValidSerial(serial)) {
    return fail("invalid serial '" + serial + "': use 1 to 64 of the characters A-Z a-z 0-9 . _ -");
  }
  auto dir = EnsureRuntimeSubdir(usb::wire::kSocketFolder, error);
  if (!dir) return nullptr;
  const std::filesystem::path path = *dir / usb::wire::SocketFileName(serial);
  const std::filesystem::path hidden =
      *dir / ("." + usb::wire::SocketFileName(serial) + "." + std::to_string(::getpid()));

  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(path.string() + ": exists and is not a socket");
    // Only a refusal shows that nobody listens (an emulator ended without unplugging); one that is not
    // accepting just now, stopped perhaps, still has the serial.
    if (ConnectUnixSocket(path, Deadline::Now()).Valid() || (errno != ECONNREFUSED && errno != ENOENT))
      return fail("a keyboard with serial " + serial + " is already plugged in");
    ::unlink(path.c_str());
  }

  ::unlink(hidden.c_str());
  UniqueFd listener = ListenUnixSocket(hidden);
  if (!listener.Valid()) return fail(hidden.string() + ": cannot listen: " + std::strerror(errno));
  if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    ::unlink(hidden.c_str());
    if (err == EEXIST) return fail("a keyboard with serial " + serial + " is already plugged in");
    return fail(path.string() + ": cannot plug in: " + std::strerror(err));
  }
  if (::lstat(path.c_str(), &st) != 0) return fail(path.string() + ": vanished while plugging in");
  return std::unique_ptr<UsbPlug>(new UsbPlug(std::move(listener), path, st.st_dev, st.st_ino));
}

void UsbPlug::Unplug() {
  if (!m_plugged) return;
  m_plugged = false;
  struct stat st {};
  if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
    ::unlink(m_path.c_str());
  m_listener.Reset();
}

}  // namespace j6::emulator
