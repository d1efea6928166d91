// The emulator's side of the emulated-device protocol: a client's byte stream, cut into pieces of
// arbitrary size, goes through the request decoder and every complete request through the keyboard. Replies
// must stay within what the request asked for; a broken frame must end the stream, never crash it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "emulator/virtual_keyboard.h"
#include "fuzz/frame_stream.h"
#include "platform/usb/wire.h"

namespace {

using j6::fuzz::Check;

void CheckReply(const j6::usb::ControlSetup& setup, const j6::emulator::UsbReply& reply) {
  Check(reply.status == j6::usb::kUsbSuccess || reply.status == j6::usb::kUsbErrorPipe);
  if (reply.status != j6::usb::kUsbSuccess) {
    Check(reply.actualLength == 0 && reply.data.empty());
  } else if (j6::usb::wire::IsDeviceToHost(setup)) {
    Check(reply.data.size() == reply.actualLength && reply.actualLength <= setup.length);
  } else {
    Check(reply.data.empty() && reply.actualLength == setup.length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets how the stream is cut, as a socket may deliver it in any pieces.
  const size_t piece = 1 + data[0] % 64;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  j6::emulator::VirtualKeyboard keyboard;
  j6::usb::ControlSetup last;
  j6::fuzz::DecodeInPieces<j6::usb::wire::Request>(
      stream, piece, j6::usb::wire::kMaxRequestSize, j6::usb::wire::DecodeRequest,
      [&](const j6::usb::wire::Request& request, std::span<const uint8_t> /*frame*/) {
        Check(request.data.size() == j6::usb::wire::RequestDataSize(request.setup));
        CheckReply(request.setup, keyboard.Handle(request.setup, request.data));
        last = request.setup;
      });

  // The client's check of a reply, against the last request seen.
  j6::usb::wire::Reply reply;
  size_t used = 0;
  if (j6::usb::wire::DecodeReply(stream, last, reply, used) == j6::FrameStatus::kComplete) {
    Check(reply.data.size() <= last.length && used <= stream.size());
    Check(reply.status <= 0 && (reply.status == 0 || reply.actualLength == 0));
  }
  return 0;
}
