// Serves one emulated keyboard on its listening socket through a frame server: up to maxClients
// connections, one request frame and one reply frame at a time on each, all handled in turn by one thread
// as a device handles its control pipe. Connections from other users, connections that send a malformed
// frame and connections too slow with a request are closed; the others are not disturbed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "emulator/virtual_keyboard.h"
#include "platform/runtime/frame_server.h"

namespace j6::emulator {

struct ServerOptions {
  std::chrono::microseconds latency{0};  // added to every request, to model the time a real one takes
  bool neverAnswer = false;              // take requests but never reply
  int stallRequest = -1;                 // this vendor request number always stalls
  int64_t unplugAfter = -1;              // unplug once this many requests were handled
  uid_t allowedUid = ::getuid();         // the only user whose connections are served
  size_t maxClients = 64;
};

class KeyboardServer final : private IFrameHandler {
 public:
  KeyboardServer(VirtualKeyboard& keyboard, int listenFd, ServerOptions options);

  enum class End { Stopped, UnplugAfter, Failed };
  // Serves until stopFd becomes readable (or forever when it is -1), or the unplug count is reached; the
  // last request's reply still goes out before it returns.
  End Run(int stopFd);

  int64_t RequestsHandled() const { return m_handled; }

 private:
  FrameStatus Measure(std::span<const uint8_t> bytes, size_t& size) override;
  Action Frame(ConnectionId connection, std::span<const uint8_t> frame, std::vector<uint8_t>& reply) override;

  VirtualKeyboard& m_keyboard;
  ServerOptions m_options;
  FrameServer m_server;
  int64_t m_handled = 0;
  bool m_unplugDue = false;
};

}  // namespace j6::emulator
