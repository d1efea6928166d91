// Serves each "\DosDevices\" link a driver creates as a Unix socket in the runtime directory, so user
// mode can open the device as "\\.\name". One connection is one open handle: it is opened with
// IRP_MJ_CREATE, each frame becomes one IRP_MJ_DEVICE_CONTROL, and the end of the connection closes the
// handle. Requests reach the driver one at a time, whichever connection they come from. Connections from
// other users, surplus connections and connections that send a malformed frame are closed; the others
// are not disturbed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "driver/wdm/device_object.h"
#include "platform/devio/wire.h"
#include "platform/runtime/unix_socket.h"

namespace j6::host {

struct ControlDeviceServerOptions {
  size_t maxConnections = 32;
  uid_t allowedUid = ::getuid();  // the only user whose connections are served
  // How long a reply may wait for a client that does not read; the connection is then closed.
  std::chrono::milliseconds replyTimeout{10'000};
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

  // Stops taking connections and closes every open handle, waiting for requests in progress. For the
  // end of the host, before the driver unloads.
  void CloseAll();

 private:
  struct Connection {
    UniqueFd fd;
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  struct Link {
    std::filesystem::path path;
    wdm::DEVICE_OBJECT* device = nullptr;
    UniqueFd listenFd;
    UniqueFd stop;  // an event descriptor, readable once the link is closing
    std::thread acceptor;
    std::mutex lock;
    std::list<Connection> connections;
    bool stopped = false;
  };

  void Accept(Link& link);
  void Serve(Link& link, Connection& connection);
  // False when the connection must be closed.
  bool Answer(Link& link, int fd, const devio::wire::RequestHeader& request, std::span<const uint8_t> input);
  void StopLink(Link& link);

  const std::filesystem::path m_runtimeDir;
  const ControlDeviceServerOptions m_options;
  std::mutex m_lock;
  std::map<std::string, std::unique_ptr<Link>> m_links;
  std::mutex m_driverLock;  // one request at a time reaches the driver
};

}  // namespace j6::host
