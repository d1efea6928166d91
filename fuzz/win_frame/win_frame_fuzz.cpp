// The window-message frames as the server reads them from a stream: any bytes either parse into
// requests that encode back to exactly the bytes they came from, or stop at an incomplete or refused
// frame, never reading past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win/wire.h"

using namespace j6::win::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t offset = 0;
  while (offset < size) {
    Request request;
    size_t used = 0;
    if (ParseRequest(data + offset, size - offset, request, &used) != ParseResult::kComplete) break;
    if (used < kRequestHeaderSize || used > kMaxRequestSize || used > size - offset) std::abort();
    if (request.title.size() > kMaxTitleUnits) std::abort();
    const auto again = EncodeRequest(request);
    if (again.size() != used || std::memcmp(again.data(), data + offset, used) != 0) std::abort();
    offset += used;
  }
  if (size >= kReplySize) {
    if (const auto reply = DecodeReply(data)) {
      uint8_t again[kReplySize];
      EncodeReply(*reply, again);
      if (std::memcmp(again, data, kReplySize) != 0) std::abort();
    }
  }
  return 0;
}
