// The window-message frames as the server reads them from a stream: any bytes either decode into
// requests that encode back to exactly the bytes they came from, or stop at an incomplete or refused
// frame, never reading past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/win/wire.h"

using namespace j6::win::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  size_t offset = 0;
  while (offset < size) {
    Request request;
    size_t used = 0;
    const j6::FrameStatus status = DecodeRequest(bytes.subspan(offset), request, used);
    if (status == j6::FrameStatus::kNeedMore && size - offset >= kMaxRequestSize) std::abort();
    if (status != j6::FrameStatus::kComplete) break;
    if (used < kRequestHeaderSize || used > kMaxRequestSize || used > size - offset) std::abort();
    if (request.title.size() > kMaxTitleUnits) std::abort();
    const auto again = EncodeRequest(request);
    if (again.size() != used || std::memcmp(again.data(), data + offset, used) != 0) std::abort();
    offset += used;
  }
  Reply reply;
  size_t used = 0;
  if (DecodeReply(bytes, reply, used) == j6::FrameStatus::kComplete) {
    const auto again = EncodeReply(reply);
    if (used != kReplySize || std::memcmp(again.data(), data, kReplySize) != 0) std::abort();
  }
  return 0;
}
