#include "tests/support/umockdev_keyboard.h"

#include <sys/ioctl.h>
// after sys/ioctl.h, whose macros it uses
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "emulator/virtual_keyboard.h"
#include "tests/support/rig.h"

namespace j6::test {

namespace {

constexpr size_t kSetupSize = 8;

// Device numbers on bus 1, unique in this process, as the kernel never reuses one soon.
std::atomic<int> g_nextDeviceNumber{2};

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

// What sysfs shows as "descriptors": the device descriptor, then the one configuration (a boot keyboard
// interface with its interrupt endpoint).
std::string Descriptors() {
  const auto device = emulator::DeviceDescriptor();
  const uint8_t configuration[] = {
      9, 2,    34,   0, 1, 1, 0,    0xA0, 50,  // configuration: 34 bytes in all, 1 interface
      9, 4,    0,    0, 1, 3, 1,    1,    0,   // interface 0: HID, boot, keyboard
      9, 0x21, 0x11, 1, 0, 1, 0x22, 63,   0,   // HID 1.11, one report descriptor
      7, 5,    0x81, 3, 8, 0, 10,              // endpoint 1 in, interrupt, 8 bytes, 10 ms
  };
  return Hex(device.data(), device.size()) + Hex(configuration, sizeof configuration);
}

int StatusErrno(int32_t status) {
  if (status == usb::kUsbSuccess) return 0;
  if (status == usb::kUsbErrorPipe) return -EPIPE;
  return -EPROTO;
}

}  // namespace

struct UmockdevBed::Impl {
  UMockdevTestbed* bed = nullptr;
};

UmockdevBed::UmockdevBed() : m_impl(std::make_unique<Impl>()) {
  m_impl->bed = umockdev_testbed_new();
}

UmockdevBed::~UmockdevBed() {
  g_object_unref(m_impl->bed);
}

std::string UmockdevBed::RootDir() const {
  gchar* dir = umockdev_testbed_get_root_dir(m_impl->bed);
  std::string result = dir;
  g_free(dir);
  return result;
}

struct UmockdevKeyboard::Impl {
  struct Urb {
    UMockdevIoctlClient* client;  // the open file it was submitted on
    UMockdevIoctlData* data;      // the client's struct usbdevfs_urb, resolved with its buffer
    bool done = false;
    int status = 0;
    int actualLength = 0;
  };

  UMockdevTestbed* bed;
  std::string serial;
  std::string port;
  std::string devNode;
  std::string sysPath;
  std::vector<UMockdevIoctlBase*> handlers;  // one per plug: files opened before a replug stay dead

  mutable std::mutex mutex;
  emulator::VirtualKeyboard keyboard;
  bool plugged = false;
  bool stall = false;
  bool hang = false;
  int shortBy = 0;
  bool holdSubmit = false;
  bool submitHeld = false;  // a submission waits for ReleaseSubmit
  std::condition_variable released;
  int requests = 0;
  std::vector<Urb> urbs;

  Impl(UMockdevTestbed* b, std::string s, std::string p, emulator::KeyboardState state)
      : bed(b), serial(std::move(s)), port(std::move(p)), keyboard(state) {}

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<Impl*>(self)->Handle(client);
  }

  gboolean Handle(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::unique_lock lock(mutex);
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        if (caps == nullptr) return FALSE;
        const guint32 value = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(caps->data, &value, sizeof value);
        g_object_unref(caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
      }
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_SETCONFIGURATION:
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESETEP:
        Finish(client, Live(client) ? 0 : ENODEV);
        return TRUE;
      case USBDEVFS_SUBMITURB:
        Submit(client, arg, lock);
        return TRUE;
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY:
        Reap(client, arg);
        return TRUE;
      case USBDEVFS_DISCARDURB:
        Discard(client, arg);
        return TRUE;
      default:
        return FALSE;
    }
  }

  // With mutex held: the client's file belongs to the device as it is plugged in now.
  bool Live(UMockdevIoctlClient* client) const {
    return plugged && devNode == umockdev_ioctl_client_get_devnode(client);
  }

  static void Finish(UMockdevIoctlClient* client, int error) {
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
  }

  // With mutex held, through lock.
  void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg, std::unique_lock<std::mutex>& lock) {
    if (holdSubmit) {
      // The submitting program waits in its ioctl, and every other request of the device with it.
      submitHeld = true;
      released.wait(lock, [this] { return !holdSubmit; });
      submitHeld = false;
    }
    if (!Live(client)) return Finish(client, ENODEV);
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (urbData == nullptr) return Finish(client, EFAULT);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupSize)) {
      g_object_unref(urbData);
      return Finish(client, EINVAL);
    }
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                            static_cast<gsize>(urb->buffer_length), nullptr);
    if (buffer == nullptr) {
      g_object_unref(urbData);
      return Finish(client, EFAULT);
    }
    const uint8_t* bytes = buffer->data;
    usb::ControlSetup setup;
    setup.requestType = bytes[0];
    setup.request = bytes[1];
    setup.value = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    setup.index = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    setup.length = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    const size_t stage = static_cast<size_t>(urb->buffer_length) - kSetupSize;
    ++requests;

    Urb record{client, urbData};
    if (hang) {
      // Stays in flight until it is discarded (a cancel or libusb's time-out) or the device goes.
    } else if (stall || setup.length > stage) {
      record.done = true;
      record.status = -EPIPE;
    } else {
      const bool in = (setup.requestType & usb::kDirIn) != 0;
      std::span<const uint8_t> out;
      if (!in) out = {buffer->data + kSetupSize, setup.length};
      const emulator::UsbReply reply = keyboard.Handle(setup, out);
      record.done = true;
      record.status = StatusErrno(reply.status);
      if (reply.status == usb::kUsbSuccess) {
        const int actual = std::max(0, static_cast<int>(reply.actualLength) - (in ? shortBy : 0));
        record.actualLength = actual;
        if (in)
          std::copy_n(reply.data.begin(), std::min<size_t>(actual, reply.data.size()),
                      buffer->data + kSetupSize);
      }
    }
    g_object_unref(buffer);
    urbs.push_back(record);
    Finish(client, 0);
  }

  void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    auto it = std::find_if(urbs.begin(), urbs.end(),
                           [client](const Urb& urb) { return urb.client == client && urb.done; });
    if (it == urbs.end()) return Finish(client, Live(client) ? EAGAIN : ENODEV);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(it->data->data);
    urb->status = it->status;
    urb->actual_length = it->actualLength;
    UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    if (pointer == nullptr) return Finish(client, EFAULT);
    umockdev_ioctl_data_set_ptr(pointer, 0, it->data);
    g_object_unref(pointer);
    g_object_unref(it->data);
    urbs.erase(it);
    Finish(client, 0);
  }

  void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong address = 0;
    std::memcpy(&address, arg->data, sizeof address);
    for (Urb& urb : urbs) {
      if (urb.client == client && urb.data->client_addr == address && !urb.done) {
        urb.done = true;
        urb.status = -ENOENT;
        return Finish(client, 0);
      }
    }
    Finish(client, EINVAL);
  }

  void Plug() {
    {
      std::lock_guard lock(mutex);
      if (plugged) return;
    }
    const int number = g_nextDeviceNumber++;
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/001/%03d", number);
    const std::string path = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + port;
    {
      std::lock_guard lock(mutex);
      devNode = std::string("/dev/") + node;
      sysPath = "/sys" + path;
    }

    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(&Impl::OnIoctl), this);
    handlers.push_back(handler);
    // The node answers before the device is announced, so whoever hears of it can open it at once.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(bed, devNode.c_str(), handler, &error)) {
      const std::string message = error != nullptr ? error->message : "?";
      g_clear_error(&error);
      throw std::runtime_error("umockdev cannot attach " + devNode + ": " + message);
    }
    {
      std::lock_guard lock(mutex);
      plugged = true;
    }
    const std::string description =
        "P: " + path + "\nN: " + node +
        "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: DEVNAME=" + devNode +
        "\nE: BUSNUM=001\nE: DEVNUM=" + std::string(node).substr(12) +
        "\nE: PRODUCT=4d9/a059/100\nA: idVendor=04d9\\n\nA: idProduct=a059\\n\n"
        "A: serial=" +
        serial + "\\n\nA: busnum=1\\n\nA: devnum=" + std::to_string(number) +
        "\\n\nA: speed=12\\n\nA: bConfigurationValue=1\\n\nH: descriptors=" + Descriptors() + "\n";
    if (!umockdev_testbed_add_from_string(bed, description.c_str(), &error)) {
      const std::string message = error != nullptr ? error->message : "?";
      g_clear_error(&error);
      throw std::runtime_error("umockdev refused the keyboard: " + message);
    }
  }

  void Unplug() {
    {
      std::lock_guard lock(mutex);
      if (!plugged) return;
      plugged = false;
      // What the kernel does to the transfers of a device that went.
      for (Urb& urb : urbs) {
        if (!urb.done) {
          urb.done = true;
          urb.status = -ENODEV;
        }
      }
    }
    // Removing the device from the bed announces nothing by itself.
    umockdev_testbed_uevent(bed, sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(bed, sysPath.c_str());
  }

  ~Impl() {
    Unplug();
    for (Urb& urb : urbs) g_object_unref(urb.data);
    for (UMockdevIoctlBase* handler : handlers) g_object_unref(handler);
  }
};

UmockdevKeyboard::UmockdevKeyboard(UmockdevBed& bed, std::string serial, std::string port,
                                   emulator::KeyboardState state)
    : m_impl(std::make_unique<Impl>(bed.Get().bed, std::move(serial), std::move(port), state)) {}

UmockdevKeyboard::~UmockdevKeyboard() = default;

void UmockdevKeyboard::Plug() {
  m_impl->Plug();
}

void UmockdevKeyboard::Unplug() {
  m_impl->Unplug();
}

bool UmockdevKeyboard::Plugged() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->plugged;
}

void UmockdevKeyboard::AnnounceChange() {
  umockdev_testbed_uevent(m_impl->bed, m_impl->sysPath.c_str(), "change");
}

void UmockdevKeyboard::DenyAccess(bool denied) {
  gchar* root = umockdev_testbed_get_root_dir(m_impl->bed);
  const std::string file = std::string(root) + m_impl->devNode;
  g_free(root);
  ::chmod(file.c_str(), denied ? 0 : 0666);
}

void UmockdevKeyboard::HoldSubmit(bool hold) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->holdSubmit = hold;
}

bool UmockdevKeyboard::SubmitHeld() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->submitHeld;
}

void UmockdevKeyboard::ReleaseSubmit() {
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->holdSubmit = false;
  }
  m_impl->released.notify_all();
}

void UmockdevKeyboard::SetStall(bool stall) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->stall = stall;
}

void UmockdevKeyboard::SetHang(bool hang) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->hang = hang;
}

void UmockdevKeyboard::SetShortBy(int bytes) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->shortBy = bytes;
}

int UmockdevKeyboard::Requests() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->requests;
}

int UmockdevKeyboard::Pending() const {
  std::lock_guard lock(m_impl->mutex);
  return static_cast<int>(std::count_if(m_impl->urbs.begin(), m_impl->urbs.end(),
                                        [](const Impl::Urb& urb) { return !urb.done; }));
}

emulator::KeyboardState UmockdevKeyboard::State() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->keyboard.State();
}

std::string UmockdevKeyboard::DevNode() const {
  return m_impl->devNode;
}

std::string UmockdevKeyboard::SysPath() const {
  return m_impl->sysPath;
}

}  // namespace j6::test
