// Serves each "\DosDevices\" link a driver creates as a Unix socket in the runtime directory, so user
// mode can open the device as "\\.\name". One connection is one open handle: it is opened with
// IRP_MJ_CREATE, each frame becomes one IRP_MJ_DEVICE_CONTROL, and the end of the connection closes the
// handle. A link is served once its device has finished initialising (after the driver's entry, for the
// devices the entry creates); connections made before then wait in the socket's queue. Each link is
// served by a frame server on a thread of its own, which also carries every request into the driver, so
// a request crosses no other thread on its way in and its answer's way out. Requests reach the driver
// one at a time, whichever link they come from.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "driver/wdm/device_object.h"
#include "platform/runtime/frame_server.h"
#include "platform/runtime/unix_socket.h"

namespace j6::host {

struct ControlDeviceServerOptions {
  size_t maxConnections = 32;
  uid_t allowedUid = ::getuid();  // the only user whose connections are served
  // How long a request frame may take to arrive, and a reply to be taken; the connection is then closed.
  std::chrono::milliseconds frameTime{2000};
};

class CControlDeviceServer final : public wdm::IDosDevicesDirectory {
 public:
  explicit CControlDeviceServer(std::filesystem::path runtimeDir, ControlDeviceServerOptions options = {});
  ~CControlDeviceServer() override;
  CControlDeviceServer(const CControlDeviceServer&) = delete;
  CControlDeviceServer& operator=(const CControlDeviceServer&) = delete;

  // A link whose socket another live process serves is refused with STATUS_OBJECT_NAME_COLLISION; a
  // socket left behind by a process that ended is replaced.
  NTSTATUS LinkCreated(std::string_view name, wdm::DEVICE_OBJECT* device) override;
  void LinkDeleted(std::string_view name) override;
  void DeviceInitialized(wdm::DEVICE_OBJECT* device) override;

  // Stops taking connections and closes every open handle, waiting for requests in progress. For the
  // end of the host, before the driver unloads.
  void CloseAll();

 private:
  class Link;

  const std::filesystem::path m_runtimeDir;
  const ControlDeviceServerOptions m_options;
  std::mutex m_lock;
  std::map<std::string, std::unique_ptr<Link>> m_links;
  std::mutex m_driverLock;  // one request at a time reaches the driver
};

}  // namespace j6::host
