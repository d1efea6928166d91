#include "platform/win/message_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/log/log.h"
#include "platform/runtime/frame_server.h"
#include "platform/runtime/unix_socket.h"

namespace j6::win {

namespace {

// Our own clients open one connection per call and send their request at once; these bounds only keep
// a faulty peer from holding the server's resources.
constexpr size_t kMaxConnections = 32;
constexpr std::chrono::milliseconds kFrameTime{2000};

// The server, for the completions of sends, which may come from the handlers' thread after the server
// has stopped: they then touch nothing freed.
struct Answers {
  std::mutex mutex;
  FrameServer* server = nullptr;

  void Answer(ConnectionId connection, const wire::Reply& reply) {
    const std::lock_guard lock(mutex);
    if (server != nullptr) server->Answer(connection, wire::EncodeReply(reply));
  }
};

}  // namespace

struct MessageServer::Impl final : IFrameHandler {
  Impl(IRequestSink& requestSink, std::string socketPath)
      : sink(requestSink), path(std::move(socketPath)), answers(std::make_shared<Answers>()) {}

  FrameStatus Measure(std::span<const uint8_t> bytes, size_t& size) override {
    wire::Request request;
    return wire::DecodeRequest(bytes, request, size);
  }

  Action Frame(ConnectionId connection, std::span<const uint8_t> frame,
               std::vector<uint8_t>& reply) override {
    wire::Request request;
    size_t used = 0;
    if (wire::DecodeRequest(frame, request, used) != FrameStatus::kComplete) return Action::kClose;
    switch (request.kind) {
      case wire::Kind::kPost:
        reply = wire::EncodeReply(sink.Post(request));
        return Action::kReply;
      case wire::Kind::kFind:
        reply = wire::EncodeReply(sink.Find(request.title));
        return Action::kReply;
      case wire::Kind::kSend:
        sink.Send(request, [answers = answers, connection](wire::Reply answer) {
          answers->Answer(connection, answer);
        });
        return Action::kLater;
    }
    return Action::kClose;
  }

  IRequestSink& sink;
  std::string path;
  dev_t boundDevice = 0;
  ino_t boundInode = 0;
  UniqueFd listener;
  std::shared_ptr<Answers> answers;
  std::unique_ptr<FrameServer> server;
  std::thread thread;
};

std::unique_ptr<MessageServer> MessageServer::Start(const std::string& socketPath, IRequestSink& sink,
                                                    std::string* error) {
  auto impl = std::make_unique<Impl>(sink, socketPath);
  // The file is named after this process, so one that exists was left by a dead process of the same id.
  ::unlink(socketPath.c_str());
  impl->listener = ListenUnixSocket(socketPath, 64);
  struct stat st {};
  if (!impl->listener.Valid() || ::stat(socketPath.c_str(), &st) != 0) {
    if (error != nullptr) *error = socketPath + ": " + std::generic_category().message(errno);
    return nullptr;
  }
  impl->boundDevice = st.st_dev;
  impl->boundInode = st.st_ino;
  FrameServerOptions options;
  options.name = "window messages";
  options.maxConnections = kMaxConnections;
  options.maxFrame = wire::kMaxRequestSize;
  options.frameTime = kFrameTime;
  options.idleConnections = false;
  options.refusal = wire::EncodeReply({wire::Status::kRefused, 0});
  impl->server = std::make_unique<FrameServer>(impl->listener.Get(), std::move(options), *impl);
  impl->answers->server = impl->server.get();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    // The server has said why; what it means for this program is said here.
    if (raw->server->Run() == FrameServer::End::kFailed) {
      log::Error("window messages from other processes are no longer received");
    }
  });
  return std::unique_ptr<MessageServer>(new MessageServer(std::move(impl)));
}

MessageServer::MessageServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

MessageServer::~MessageServer() {
  m_impl->server->Stop();
  m_impl->thread.join();
  {
    const std::lock_guard lock(m_impl->answers->mutex);
    m_impl->answers->server = nullptr;
  }
  m_impl->server.reset();
  // A later server of a process with the same id may already have replaced the file; leave that one.
  struct stat st {};
  if (::stat(m_impl->path.c_str(), &st) == 0 && st.st_dev == m_impl->boundDevice &&
      st.st_ino == m_impl->boundInode) {
    ::unlink(m_impl->path.c_str());
  }
}

}  // namespace j6::win
