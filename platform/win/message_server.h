// The listening end of a process's window-message socket. A thread of its own accepts connections,
// checks that each peer is this user, reads frames and hands them to the sink, so posts and finds are
// answered at once even while the windows' thread is busy in a long handler. A send is answered only
// when the sink completes it, from whichever thread ran the handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/wire.h"

namespace j6::win {

class IRequestSink {
 public:
  virtual ~IRequestSink() = default;
  // These run on the server's thread and must not block on a window's handler.
  virtual wire::Reply Post(const wire::Request& request) = 0;
  virtual wire::Reply Find(std::u16string_view title) = 0;
  // complete may be called from any thread, once; calling it after the server stopped is harmless.
  virtual void Send(const wire::Request& request, std::function<void(wire::Reply)> complete) = 0;
};

class MessageServer {
 public:
  // Listens at socketPath, replacing a stale socket file there. Nothing, with the reason in *error, when
  // the socket cannot be set up.
  static std::unique_ptr<MessageServer> Start(const std::string& socketPath, IRequestSink& sink,
                                              std::string* error = nullptr);

  // Stops the thread, drops every connection (pending sends are never answered) and removes the socket
  // file when it is still the one this server bound.
  ~MessageServer();

  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

  struct Impl;

 private:
  explicit MessageServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace j6::win
