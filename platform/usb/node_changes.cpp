// Through libudev's monitor of the events udev has processed (so rules have been applied by then).
#include "platform/usb/node_changes.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/runtime/unix_socket.h"

namespace j6::usb {

namespace {

// "4d9/a059/<bcdDevice>", as the kernel spells a USB device's PRODUCT.
constexpr std::string_view kProductPrefix = "4d9/a059/";

bool IsKeyboardChange(udev_device* device) {
  const char* action = udev_device_get_action(device);
  const char* product = udev_device_get_property_value(device, "PRODUCT");
  return action != nullptr && std::strcmp(action, "change") == 0 && product != nullptr &&
         std::string_view(product).starts_with(kProductPrefix);
}

class NodeChangeWatch final : public IUsbWatch {
 public:
  NodeChangeWatch(udev* context, udev_monitor* monitor, std::function<void()> changed)
      : m_udev(context),
        m_monitor(monitor),
        m_changed(std::move(changed)),
        m_stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        m_thread([this] { Run(); }) {}

  ~NodeChangeWatch() override {
    const uint64_t one = 1;
    while (::write(m_stop.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_thread.join();
    udev_monitor_unref(m_monitor);
    udev_unref(m_udev);
  }
  NodeChangeWatch(const NodeChangeWatch&) = delete;
  NodeChangeWatch& operator=(const NodeChangeWatch&) = delete;

 private:
  void Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      udev_device* device = udev_monitor_receive_device(m_monitor);
      if (device == nullptr) continue;
      const bool keyboard = IsKeyboardChange(device);
      udev_device_unref(device);
      if (keyboard) m_changed();
    }
  }

  udev* m_udev;
  udev_monitor* m_monitor;
  std::function<void()> m_changed;
  UniqueFd m_stop;
  std::thread m_thread;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<IUsbWatch> WatchKeyboardNodeChanges(std::function<void()> changed, std::string* error) {
  auto fail = [error](const char* what) -> std::unique_ptr<IUsbWatch> {
    if (error != nullptr) *error = std::string(what) + ": " + std::strerror(errno);
    return nullptr;
  };
  udev* context = udev_new();
  if (context == nullptr) return fail("udev cannot be used");
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr) {
    udev_unref(context);
    return fail("udev's events cannot be watched");
  }
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    udev_unref(context);
    return fail("udev's events of USB devices cannot be watched");
  }
  return std::make_unique<NodeChangeWatch>(context, monitor, std::move(changed));
}

}  // namespace j6::usb
