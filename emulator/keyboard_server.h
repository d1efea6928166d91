// Serves one emulated keyboard on its listening socket: any number of client connections, one request
// frame and one reply frame at a time on each, all handled in turn by one thread as a device handles
// its control pipe. Connections from other users and connections that send a malformed frame are
// closed; the others are not disturbed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "emulator/request_reader.h"
#include "emulator/virtual_keyboard.h"
#include "platform/runtime/unix_socket.h"

namespace j6::emulator {

struct ServerOptions {
  std::chrono::microseconds latency{0};  // added to every request, to model the time a real one takes
  bool neverAnswer = false;              // take requests but never reply
  int stallRequest = -1;                 // this vendor request number always stalls
  int64_t unplugAfter = -1;              // unplug once this many requests were handled
  uid_t allowedUid = ::getuid();         // the only user whose connections are served
  size_t maxClients = 64;
};

class KeyboardServer {
 public:
  KeyboardServer(VirtualKeyboard& keyboard, int listenFd, ServerOptions options);

  enum class End { Stopped, UnplugAfter, Failed };
  // Serves until stopFd becomes readable (or forever when it is -1), or the unplug count is reached.
  End Run(int stopFd);

  int64_t RequestsHandled() const { return m_handled; }

 private:
  struct Client {
    UniqueFd fd;
    RequestReader reader;
    std::vector<uint8_t> pending;  // reply bytes the socket has not taken yet
  };

  void Accept();
  // False when the client must be closed.
  bool ReadFrom(Client& client);
  bool Flush(Client& client);
  void Answer(Client& client);

  VirtualKeyboard& m_keyboard;
  int m_listenFd;
  ServerOptions m_options;
  std::map<int, Client> m_clients;
  int64_t m_handled = 0;
};

}  // namespace j6::emulator
