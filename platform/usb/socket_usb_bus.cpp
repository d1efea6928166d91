// Emulated keyboards: each is a socket $RUNTIME/usb/04d9-a059-<serial> owned by this user. Presence is the
// socket file; arrivals and removals come from inotify on the folder. A socket nobody listens on any more
// (its emulator was killed) is not a keyboard: listing skips it, and a watch notices the end through an
// idle connection it keeps to each keyboard.
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_socket.h"
#include "platform/usb/socket_usb_device.h"
#include "platform/usb/usb_backends.h"
#include "platform/usb/wire.h"

namespace j6::usb {

namespace {

// The serial in a socket file name, or "" when the name is not a keyboard's.
std::string SerialOf(std::string_view fileName) {
  if (fileName.substr(0, wire::kSocketPrefix.size()) != wire::kSocketPrefix) return {};
  std::string_view serial = fileName.substr(wire::kSocketPrefix.size());
  return IsValidSerial(serial) ? std::string(serial) : std::string();
}

bool IsOurSocket(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool IsLive(const std::filesystem::path& path) {
  if (!IsOurSocket(path)) return false;
  // Without waiting: a keyboard that is not accepting just now is still there.
  if (ConnectUnixSocket(path, Deadline::Now()).Valid()) return true;
  // Only a refusal proves that nobody listens; any other failure leaves the keyboard listed.
  return errno != ECONNREFUSED && errno != ENOENT;
}

std::set<std::string> ScanSerials(const std::filesystem::path& dir) {
  std::set<std::string> serials;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return serials;
  while (const dirent* entry = ::readdir(d)) {
    std::string serial = SerialOf(entry->d_name);
    if (!serial.empty() && IsLive(dir / entry->d_name)) serials.insert(std::move(serial));
  }
  ::closedir(d);
  return serials;
}

std::optional<std::filesystem::path> SocketDir(std::string* error = nullptr) {
  return EnsureRuntimeSubdir(wire::kSocketFolder, error);
}

class SocketWatch final : public IUsbWatch {
  static constexpr int kMaxReholds = 5;

 public:
  SocketWatch(UsbChangeCallback callback, bool reportPresent)
      : m_callback(std::move(callback)), m_reportPresent(reportPresent) {}

  bool Start(std::string* error) {
    m_stop = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    m_inotify = UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!m_stop.Valid() || !m_inotify.Valid()) {
      if (error != nullptr) *error = std::string("cannot watch emulated keyboards: ") + std::strerror(errno);
      return false;
    }
    if (!AddWatch(error)) return false;
    // What is there now is known before the thread starts, so nothing that changes from here on is lost.
    std::set<std::string> present = ScanSerials(m_dir);
    if (m_reportPresent) {
      m_pendingArrivals.assign(present.begin(), present.end());
    } else {
      for (const auto& serial : present) {
        if (TryHold(serial) != Reach::kGone) m_known.insert(serial);
      }
    }
    m_thread = std::thread([this] { Run(); });
    return true;
  }

  ~SocketWatch() override {
    if (m_thread.joinable()) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(m_stop.Get(), &one, sizeof one);
      m_thread.join();
    }
  }

 private:
  bool AddWatch(std::string* error) {
    auto dir = SocketDir(error);
    if (!dir) return false;
    m_dir = *dir;
    m_watch = ::inotify_add_watch(m_inotify.Get(), m_dir.c_str(),
                                  IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (m_watch < 0) {
      if (error != nullptr) *error = m_dir.string() + ": cannot watch: " + std::strerror(errno);
      return false;
    }
    return true;
  }

  enum class Reach { kHeld, kBusy, kGone };

  // Opens the idle connection to a keyboard, without waiting. Gone when nobody listens there (or the
  // socket is not ours); a keyboard that is not accepting just now (its emulator is stopped, say) is
  // busy, and is tried again on every wake-up until it takes the connection or goes.
  Reach TryHold(const std::string& serial) {
    const std::filesystem::path path = m_dir / wire::SocketFileName(serial);
    if (!IsOurSocket(path)) return Reach::kGone;
    UniqueFd fd = ConnectUnixSocket(path, Deadline::Now());
    if (!fd.Valid()) {
      if (errno == ECONNREFUSED || errno == ENOENT) return Reach::kGone;
      m_unheld.insert(serial);
      return Reach::kBusy;
    }
    m_unheld.erase(serial);
    m_held[serial] = std::move(fd);
    return Reach::kHeld;
  }

  void Arrived(const std::string& serial) {
    if (m_known.count(serial) != 0) return;
    m_reholds.erase(serial);
    if (TryHold(serial) == Reach::kGone) return;  // gone again, or left behind by a dead emulator
    m_known.insert(serial);
    m_callback(UsbChange::Arrival, MakeDeviceInfo(serial, true));
  }

  void Removed(const std::string& serial) {
    m_held.erase(serial);
    m_unheld.erase(serial);
    if (m_known.erase(serial) > 0) m_callback(UsbChange::Removal, MakeDeviceInfo(serial, true));
  }

  // The emulator closed the idle connection: it is ending, or it turned the connection away. While a
  // connection can still be made the keyboard stays, held by the new connection, since an ending
  // process may close its connections before its listening socket; an emulator that keeps turning us
  // away is left unwatched after a few tries rather than reconnected without end.
  void HeldConnectionEnded(const std::string& serial) {
    m_held.erase(serial);
    const Reach reach = TryHold(serial);
    if (reach == Reach::kGone) {
      Removed(serial);
    } else if (reach == Reach::kHeld && ++m_reholds[serial] > kMaxReholds) {
      m_held.erase(serial);
    }
  }

  void RetryHolds() {
    const std::set<std::string> unheld = m_unheld;
    for (const auto& serial : unheld) {
      if (TryHold(serial) == Reach::kGone) Removed(serial);
    }
  }

  // Brings the known set in line with the folder, for when single events cannot be trusted.
  void Resync() {
    const std::set<std::string> present = m_watch >= 0 ? ScanSerials(m_dir) : std::set<std::string>();
    const std::set<std::string> known = m_known;
    for (const auto& serial : known) {
      if (present.count(serial) == 0) Removed(serial);
    }
    for (const auto& serial : present) Arrived(serial);
  }

  void Run() {
    for (const auto& serial : m_pendingArrivals) Arrived(serial);
    m_pendingArrivals.clear();
    for (;;) {
      std::vector<pollfd> fds = {{m_stop.Get(), POLLIN, 0}, {m_inotify.Get(), POLLIN, 0}};
      std::vector<std::string> heldSerials;
      for (const auto& [serial, fd] : m_held) {
        fds.push_back({fd.Get(), POLLIN, 0});
        heldSerials.push_back(serial);
      }
      // While the folder is gone or a keyboard is not held, look again every half second.
      const int n = ::poll(fds.data(), fds.size(), m_watch >= 0 && m_unheld.empty() ? -1 : 500);
      if (n < 0 && errno != EINTR) return;
      if (n < 0) continue;
      if (fds[0].revents != 0) return;
      if (m_watch < 0) {
        if (AddWatch(nullptr)) Resync();
      }
      RetryHolds();
      if (fds[1].revents != 0) DrainEvents();
      for (size_t i = 0; i < heldSerials.size(); ++i) {
        if (fds[i + 2].revents == 0) continue;
        auto it = m_held.find(heldSerials[i]);
        if (it == m_held.end() || it->second.Get() != fds[i + 2].fd) continue;  // changed meanwhile
        uint8_t byte = 0;
        const ssize_t got = ::recv(it->second.Get(), &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) HeldConnectionEnded(heldSerials[i]);
      }
    }
  }

  void DrainEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(m_inotify.Get(), buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t offset = 0; offset < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        Handle(*event);
      }
    }
  }

  void Handle(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      Resync();
      return;
    }
    if (event.wd != m_watch) return;  // left over from a watch of a folder that is gone
    if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
      if (m_watch >= 0) ::inotify_rm_watch(m_inotify.Get(), m_watch);
      m_watch = -1;
      Resync();
      return;
    }
    const std::string serial = event.len > 0 ? SerialOf(event.name) : std::string();
    if (serial.empty()) return;
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
      Arrived(serial);
    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      Removed(serial);
    }
  }

  UsbChangeCallback m_callback;
  bool m_reportPresent;
  UniqueFd m_stop;
  UniqueFd m_inotify;
  int m_watch = -1;
  std::filesystem::path m_dir;
  std::set<std::string> m_known;
  std::map<std::string, UniqueFd> m_held;  // an idle connection to each known keyboard
  std::set<std::string> m_unheld;          // known keyboards still to be held
  std::map<std::string, int> m_reholds;
  std::vector<std::string> m_pendingArrivals;
  std::thread m_thread;
};

class SocketUsbBus final : public IUsbBus {
 public:
  std::vector<UsbDeviceInfo> ListDevices() override {
    std::vector<UsbDeviceInfo> devices;
    auto dir = SocketDir();
    if (!dir) return devices;
    for (const auto& serial : ScanSerials(*dir)) devices.push_back(MakeDeviceInfo(serial, true));
    return devices;
  }

  std::unique_ptr<IUsbDevice> Open(std::string_view interfaceName, int* error) override {
    auto dir = SocketDir();
    if (dir) {
      for (const auto& info : ListDevices()) {
        if (NamesDevice(info, interfaceName)) {
          return SocketUsbDevice::Open(*dir / wire::SocketFileName(info.serial), info.serial, error);
        }
      }
    }
    if (error != nullptr) *error = kUsbErrorNoDevice;
    return nullptr;
  }

  std::unique_ptr<IUsbWatch> Watch(UsbChangeCallback callback, bool reportPresent,
                                   std::string* error) override {
    auto watch = std::make_unique<SocketWatch>(std::move(callback), reportPresent);
    if (!watch->Start(error)) return nullptr;
    return watch;
  }
};

}  // namespace

std::unique_ptr<IUsbBus> CreateSocketUsbBus() {
  return std::make_unique<SocketUsbBus>();
}

}  // namespace j6::usb
