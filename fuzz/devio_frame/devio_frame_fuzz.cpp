// zokeyd's decoder of control-device frames, fed arbitrary bytes in arbitrary pieces as a socket may
// deliver them: it must never read or promise more than the protocol allows, every frame it takes must
// encode back to exactly its bytes, and once it refuses a frame the stream ends. The client's decoder of
// replies gets the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/frame_stream.h"
#include "platform/devio/wire.h"

using namespace j6;
using namespace j6::devio::wire;
using j6::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, so frames get split at every place a socket may split them.
  const size_t piece = static_cast<size_t>(data[0] % 64) + 1;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  fuzz::DecodeInPieces<Request>(
      stream, piece, kMaxRequestSize, DecodeRequest,
      [](const Request& request, std::span<const uint8_t> frame) {
        Check(frame.size() >= kRequestHeaderSize);
        Check(request.input.size() <= kMaxBufferLength && request.outLength <= kMaxBufferLength);
        Check(request.input.data() == frame.data() + kRequestHeaderSize);
        Check(EncodeRequest(request) == std::vector<uint8_t>(frame.begin(), frame.end()));
      });

  // The same bytes as a reply to a request with room for as many bytes as the first byte says.
  Reply reply;
  size_t used = 0;
  const uint32_t room = data[0] * 16u;
  if (DecodeReply(stream, room, reply, used) == FrameStatus::kComplete) {
    Check(reply.output.size() <= room && used == kReplyHeaderSize + reply.output.size() &&
          used <= stream.size());
    Check(EncodeReply(reply) ==
          std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(used)));
  }
  return 0;
}
