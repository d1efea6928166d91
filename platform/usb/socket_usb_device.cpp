#include "platform/usb/socket_usb_device.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/usb/usb_bus.h"
#include "platform/usb/wire.h"

namespace j6::usb {

namespace {

int ConnectError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kUsbErrorAccess;
    case ENOENT:
    case ECONNREFUSED:  // a socket left behind by an emulator that did not end cleanly
      return kUsbErrorNoDevice;
    case EAGAIN:  // the keyboard did not take the connection in time
      return kUsbErrorTimeout;
    default:
      return kUsbErrorIo;
  }
}

UniqueFd ConnectSameUser(const std::string& path, Deadline deadline, int* error) {
  UniqueFd fd = ConnectUnixSocket(path, deadline);
  if (!fd.Valid()) {
    *error = ConnectError(errno);
    return fd;
  }
  // The folder is private, but a keyboard served by another user is never talked to.
  if (!PeerIsSameUser(fd.Get())) {
    *error = kUsbErrorAccess;
    return UniqueFd();
  }
  *error = kUsbSuccess;
  return fd;
}

}  // namespace

SocketUsbDevice::SocketUsbDevice(std::string path, std::string serial, UniqueFd fd)
    : m_path(std::move(path)), m_serial(std::move(serial)), m_fd(std::move(fd)) {}

std::unique_ptr<SocketUsbDevice> SocketUsbDevice::Open(const std::string& path, const std::string& serial,
                                                       int* error) {
  int rc = kUsbSuccess;
  UniqueFd fd = ConnectSameUser(path, Deadline::Now(), &rc);
  // A keyboard that is not accepting just now (its emulator is stopped, say) is plugged in all the same:
  // its first transfer connects, within that transfer's time-out.
  if (rc == kUsbErrorTimeout) rc = kUsbSuccess;
  if (error != nullptr) *error = rc;
  if (rc != kUsbSuccess) return nullptr;
  return std::unique_ptr<SocketUsbDevice>(new SocketUsbDevice(path, serial, std::move(fd)));
}

std::string SocketUsbDevice::InterfaceName() const {
  return UsbInterfaceName(m_serial);
}

void SocketUsbDevice::CancelTransfer() {
  std::lock_guard lock(m_stateMutex);
  if (!m_inFlight) return;
  m_cancelled = true;
  // Wakes the transfer's wait at once; the connection is renewed by the next transfer.
  if (m_fd.Valid()) ::shutdown(m_fd.Get(), SHUT_RDWR);
}

void SocketUsbDevice::DropConnection() {
  std::lock_guard lock(m_stateMutex);
  m_fd.Reset();
}

int SocketUsbDevice::ControlTransfer(const ControlSetup& setup, uint8_t* data, Deadline deadline) {
  if (setup.length > wire::kMaxDataLength || (setup.length > 0 && data == nullptr)) {
    return kUsbErrorInvalidParam;
  }
  std::lock_guard transferLock(m_transferMutex);
  {
    std::lock_guard lock(m_stateMutex);
    if (m_gone) return kUsbErrorNoDevice;
    m_inFlight = true;
    m_cancelled = false;
  }
  int rc = Exchange(setup, data, deadline);
  std::lock_guard lock(m_stateMutex);
  m_inFlight = false;
  if (m_cancelled) {
    // The shut-down connection is of no further use. A transfer the keyboard finished before the cancel
    // took hold keeps its own result, so nothing done is reported as undone.
    m_fd.Reset();
    if (rc < 0 && rc != kUsbErrorPipe) rc = kUsbErrorInterrupted;
  }
  return rc;
}

int SocketUsbDevice::Exchange(const ControlSetup& setup, uint8_t* data, Deadline deadline) {
  {
    std::unique_lock lock(m_stateMutex);
    if (!m_fd.Valid()) {
      // The previous connection ended by a time-out or a cancel; its late reply must not be read as the
      // answer to this request, so this request goes over a new connection.
      lock.unlock();
      int rc = kUsbSuccess;
      UniqueFd fd = ConnectSameUser(m_path, deadline, &rc);
      lock.lock();
      if (!fd.Valid()) {
        if (rc == kUsbErrorNoDevice) m_gone = true;
        return rc;
      }
      if (m_cancelled) return kUsbErrorInterrupted;
      m_fd = std::move(fd);
      m_reader = FrameReader(wire::kMaxReplySize);
    }
  }
  // The descriptor stays open until this thread drops it; CancelTransfer only shuts it down.
  const int fd = m_fd.Get();

  auto fail = [&](IoResult io) {
    if (io == IoResult::TimedOut) {
      DropConnection();
      return kUsbErrorTimeout;
    }
    std::lock_guard lock(m_stateMutex);
    if (io == IoResult::Closed && !m_cancelled) m_gone = true;
    m_fd.Reset();
    return io == IoResult::Closed ? kUsbErrorNoDevice : kUsbErrorIo;
  };

  const std::vector<uint8_t> frame = wire::EncodeRequest({setup, {data, wire::RequestDataSize(setup)}});
  IoResult io = WriteFull(fd, frame.data(), frame.size(), deadline);
  if (io != IoResult::Done) return fail(io);

  wire::Reply reply;
  size_t used = 0;
  std::span<const uint8_t> bytes;
  const FrameMeasure measure = [&](std::span<const uint8_t> received, size_t& size) {
    return wire::DecodeReply(received, setup, reply, size);
  };
  io = ReadFrame(fd, m_reader, measure, deadline, &bytes);
  if (io != IoResult::Done) return fail(io);
  // A reply that does not fit the request, or more than one, puts the connection out of step.
  if (wire::DecodeReply(bytes, setup, reply, used) != FrameStatus::kComplete || m_reader.Held() != used) {
    DropConnection();
    return kUsbErrorIo;
  }
  if (!reply.data.empty()) std::memcpy(data, reply.data.data(), reply.data.size());
  m_reader.Consume(used);
  return reply.status < 0 ? reply.status : static_cast<int>(reply.actualLength);
}

}  // namespace j6::usb
