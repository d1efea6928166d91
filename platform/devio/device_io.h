// Devices of drivers, opened by their user-mode names ("\\.\zokey") with the semantics of CreateFileW,
// DeviceIoControl and CloseHandle. On this system a driver's device lives in its host process and is
// reached over a socket in the runtime directory; the interfaces let tests substitute a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/devio/nt_status.h"
#include "platform/runtime/deadline.h"

namespace j6::devio {

// One open handle. Closing the handle is destroying the object.
class IDeviceHandle {
 public:
  virtual ~IDeviceHandle() = default;

  // One synchronous control request, waiting for the driver's answer until the deadline. Buffers may
  // overlap (the input is sent before any output is written). True when the driver's status is a success;
  // bytesReturned (may be null) gets the byte count the driver reported, which is also how much of output
  // was written.
  [[nodiscard]] virtual bool DeviceIoControl(uint32_t code, const void* input, uint32_t inputLength,
                                             void* output, uint32_t outputLength, uint32_t* bytesReturned,
                                             Deadline deadline) = 0;

  // The status of the last request: the driver's NTSTATUS; STATUS_INVALID_PARAMETER for buffers the
  // protocol cannot carry (nothing was sent); STATUS_PIPE_BROKEN once the driver host is gone;
  // STATUS_IO_TIMEOUT also when the host itself did not answer by the deadline (see Usable).
  virtual NTSTATUS LastStatus() const = 0;

  // False once the handle takes no more requests (they fail with STATUS_PIPE_BROKEN): the driver host
  // has gone, or let a request's deadline pass, so its answer is still owed and would be taken for the
  // next request's.
  virtual bool Usable() const = 0;
  // After a deadline passed: whether the host has since responded, with the late answer or by ending
  // the connection; the sign that it runs again. Never waits.
  virtual bool HostResponded() = 0;
};

class IDeviceOpener {
 public:
  virtual ~IDeviceOpener() = default;
  // CreateFileW(path, GENERIC_READ | GENERIC_WRITE, ..., OPEN_EXISTING, ...) for a "\\.\name" path,
  // case-insensitive. Null when no such device is served now; a driver host that is not taking
  // connections (stopped, say) is not waited for.
  virtual std::unique_ptr<IDeviceHandle> CreateFile(std::u16string_view path) = 0;
};

// How long a control request of the bridge driver may take: the driver waits 3 seconds for the keyboard
// and then cancels; the margin covers the cancel and the answer's way back.
inline constexpr std::chrono::milliseconds kControlRequestLimit{4000};

// Devices served in this user's runtime directory.
std::unique_ptr<IDeviceOpener> CreateDeviceOpener();

// The socket name for a "\\.\name" path: the name in lower case; empty when the path is not of that form
// or the name is not 1..64 characters of [A-Za-z0-9_-].
std::string SocketNameForPath(std::u16string_view path);

}  // namespace j6::devio
