#include "emulator/keyboard_server.h"

#include <cstdio>
#include <thread>

#include "platform/usb/wire.h"

namespace j6::emulator {

namespace {

FrameServerOptions FrameOptions(const ServerOptions& options) {
  FrameServerOptions frames;
  frames.name = "keyboard";
  frames.maxConnections = options.maxClients;
  frames.maxFrame = usb::wire::kMaxRequestSize;
  frames.idleConnections = true;  // a host keeps its connection between transfers
  frames.allowedUid = options.allowedUid;
  return frames;
}

}  // namespace

KeyboardServer::KeyboardServer(VirtualKeyboard& keyboard, int listenFd, ServerOptions options)
    : m_keyboard(keyboard), m_options(options), m_server(listenFd, FrameOptions(options), *this) {}

KeyboardServer::End KeyboardServer::Run(int stopFd) {
  if (m_server.Run(stopFd) == FrameServer::End::kFailed) return End::Failed;
  return m_unplugDue ? End::UnplugAfter : End::Stopped;
}

FrameStatus KeyboardServer::Measure(std::span<const uint8_t> bytes, size_t& size) {
  usb::wire::Request request;
  return usb::wire::DecodeRequest(bytes, request, size);
}

IFrameHandler::Action KeyboardServer::Frame(ConnectionId /*connection*/, std::span<const uint8_t> frame,
                                            std::vector<uint8_t>& reply) {
  usb::wire::Request request;
  size_t used = 0;
  if (usb::wire::DecodeRequest(frame, request, used) != FrameStatus::kComplete) return Action::kClose;
  ++m_handled;
  if (m_options.unplugAfter >= 0 && m_handled >= m_options.unplugAfter) {
    m_unplugDue = true;
    m_server.Stop();
  }
  // The latency models the bus: the answer is due that long after the request arrived, whatever the
  // handling itself took, as a device answers within its frames while it works.
  const auto due = std::chrono::steady_clock::now() + m_options.latency;
  if (m_options.neverAnswer) {
    std::this_thread::sleep_until(due);
    return Action::kLater;  // and never answered
  }

  UsbReply answer;
  const bool vendor = (request.setup.requestType & 0x60) == usb::kTypeVendor;
  if (vendor && request.setup.request == m_options.stallRequest) {
    answer.status = usb::kUsbErrorPipe;
  } else {
    answer = m_keyboard.Handle(request.setup, request.data);
  }
  if (m_options.latency.count() > 0) std::this_thread::sleep_until(due);

  std::span<const uint8_t> data;
  if (usb::wire::IsDeviceToHost(request.setup) && answer.status == usb::kUsbSuccess) data = answer.data;
  reply = usb::wire::EncodeReply({answer.status, answer.actualLength, data});
  return Action::kReply;
}

}  // namespace j6::emulator
