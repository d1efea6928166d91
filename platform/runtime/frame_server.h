// The serving end of every socket of this system (window messages, the control device, an emulated
// keyboard): one thread accepts connections, checks that each peer is the allowed user, cuts each
// connection's bytes into request frames and hands them to a handler, one request at a time per
// connection, and sends the replies.
//
// A peer cannot hold the server: a frame must arrive whole within frameTime of its first byte (a
// trickle of bytes does not extend that), and a reply must be taken within frameTime; a connection that
// misses either is closed. At the connection limit a new connection takes the place of the one that has
// been slowest with a request; when every connection is idle or waiting for its answer, the new one is
// refused. Each refusal is logged. A malformed frame closes its own connection and nothing else.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/deadline.h"
#include "platform/runtime/frame_reader.h"
#include "platform/runtime/unix_socket.h"

namespace j6 {

struct FrameServerOptions {
  std::string name;  // what is served, named in the log after the program; may be empty
  size_t maxConnections = 32;
  size_t maxFrame = 4096;  // the largest request frame
  std::chrono::milliseconds frameTime{2000};
  // Whether a connection may stay open without a request begun, as an open device handle does. When not,
  // the first request (and each next one) must arrive within frameTime as well.
  bool idleConnections = true;
  uid_t allowedUid = ::getuid();
  std::vector<uint8_t> refusal;  // sent, if it fits at once, to a peer of another user before closing
};

using ConnectionId = uint64_t;

class IFrameHandler {
 public:
  enum class Action {
    kReply,  // the reply is ready
    kLater,  // FrameServer::Answer will bring it; nothing more is read from the connection until then
    kClose,  // close the connection without a reply
  };

  virtual ~IFrameHandler() = default;
  // The protocol's decoder: what the bytes at the front of a connection's stream are.
  virtual FrameStatus Measure(std::span<const uint8_t> bytes, size_t& size) = 0;
  // A connection from the allowed user was accepted; false refuses it (Closed is then not called).
  virtual bool Opened(ConnectionId /*connection*/) { return true; }
  virtual void Closed(ConnectionId /*connection*/) {}
  // One whole request frame; all of these run on the server's thread.
  virtual Action Frame(ConnectionId connection, std::span<const uint8_t> frame,
                       std::vector<uint8_t>& reply) = 0;
};

class FrameServer {
 public:
  // listener: a listening stream socket, which stays the caller's.
  FrameServer(int listener, FrameServerOptions options, IFrameHandler& handler);
  // Closes the connections still open.
  ~FrameServer();
  FrameServer(const FrameServer&) = delete;
  FrameServer& operator=(const FrameServer&) = delete;

  enum class End { kStopped, kFailed };
  // Serves on the calling thread until Stop() is called or stopFd (if not -1) becomes readable. Replies
  // already made still go out, for a short while, and every connection is closed before it returns.
  [[nodiscard]] End Run(int stopFd = -1);
  // From any thread, or from a handler (then after the current request).
  void Stop();
  // The reply to a request the handler left for later, from any thread. Dropped when the connection has
  // closed meanwhile.
  void Answer(ConnectionId connection, std::vector<uint8_t> reply);

  // The connection's socket, from a handler on the server's thread (for watching whether its peer goes
  // away during a long request); -1 when there is none. It stays the server's.
  int ConnectionFd(ConnectionId connection) const {
    const auto it = m_connections.find(connection);
    return it != m_connections.end() ? it->second.fd.Get() : -1;
  }

 private:
  struct Connection {
    UniqueFd fd;
    FrameReader reader;
    std::vector<uint8_t> output;  // reply bytes the socket has not taken yet
    bool awaiting = false;        // a request waits for Answer
    bool timed = false;           // a request (or its reply) is on its way against the deadline
    Deadline deadline = Deadline::Never();
  };

  void Accept();
  bool Admit();
  // Serves the frames the connection holds; false when it must close.
  bool Serve(ConnectionId id, Connection& connection);
  bool Flush(Connection& connection);
  void Rest(Connection& connection);
  void TakeAnswers();
  void CloseExpired();
  void Close(std::map<ConnectionId, Connection>::iterator it);
  void Log(const std::string& what);
  Deadline Earliest() const;

  const int m_listener;
  const FrameServerOptions m_options;
  IFrameHandler& m_handler;
  UniqueFd m_wake;  // an event descriptor: answers are waiting, or stop was asked
  std::atomic<bool> m_stop{false};
  std::mutex m_answersLock;
  std::vector<std::pair<ConnectionId, std::vector<uint8_t>>> m_answers;
  std::map<ConnectionId, Connection> m_connections;
  ConnectionId m_nextId = 1;
  Deadline m_acceptPausedUntil = Deadline::Now();
  SteadyTime m_lastLog{};
  size_t m_quietRefusals = 0;
};

}  // namespace j6
