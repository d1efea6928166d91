// The emulator's side of the emulated-device protocol: a client's byte stream, cut into pieces of
// arbitrary size, goes through the frame reader and every complete request through the keyboard. Replies
// must stay within what the request asked for; a broken frame must end the stream, never crash it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "emulator/request_reader.h"
#include "emulator/virtual_keyboard.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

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
  std::span<const uint8_t> stream(data + 1, size - 1);

  j6::emulator::VirtualKeyboard keyboard;
  j6::emulator::RequestReader reader;
  while (!stream.empty()) {
    std::span<const uint8_t> chunk = stream.first(std::min(piece, stream.size()));
    while (!chunk.empty()) {
      const size_t used = reader.Feed(chunk);
      Check(used <= chunk.size());
      chunk = chunk.subspan(used);
      stream = stream.subspan(used);
      if (reader.GetStatus() == j6::emulator::RequestReader::Status::Malformed) return 0;
      if (reader.GetStatus() == j6::emulator::RequestReader::Status::Ready) {
        Check(reader.Data().size() == j6::usb::wire::RequestDataSize(reader.Setup()));
        CheckReply(reader.Setup(), keyboard.Handle(reader.Setup(), reader.Data()));
        reader.Next();
      } else {
        Check(chunk.empty());
      }
    }
  }

  // The client's check of a reply header, against the last request seen.
  if (size >= 1 + j6::usb::wire::kReplyHeaderSize) {
    j6::usb::wire::ReplyHeader reply;
    if (j6::usb::wire::DecodeReplyHeader(data + 1, reader.Setup(), reply)) {
      Check(j6::usb::wire::ReplyDataSize(reader.Setup(), reply) <= reader.Setup().length);
    }
  }
  return 0;
}
