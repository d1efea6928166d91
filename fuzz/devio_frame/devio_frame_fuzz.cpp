// zokeyd's reader of control-device frames, fed arbitrary bytes in arbitrary pieces: it must never read
// or promise more than the protocol allows, and once it refuses a frame it refuses everything after.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "driver/host/control_request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece size, so frames get split at every place a socket may split them.
  const size_t piece = static_cast<size_t>(data[0] % 64) + 1;
  std::span<const uint8_t> input(data + 1, size - 1);

  j6::host::ControlRequestReader reader;
  bool refused = false;
  while (!input.empty()) {
    const size_t take = input.size() < piece ? input.size() : piece;
    std::span<const uint8_t> chunk = input.first(take);
    input = input.subspan(take);
    while (!chunk.empty()) {
      const size_t used = reader.Feed(chunk);
      if (used > chunk.size()) std::abort();
      chunk = chunk.subspan(used);
      const auto status = reader.GetStatus();
      if (status == j6::host::ControlRequestReader::Status::Malformed) {
        refused = true;
        if (reader.Feed(chunk) != 0) std::abort();
        reader.Next();
        if (reader.GetStatus() != j6::host::ControlRequestReader::Status::Malformed) std::abort();
        break;
      }
      if (status != j6::host::ControlRequestReader::Status::Ready) {
        if (used == 0) std::abort();  // needs more, yet took nothing it was offered
        continue;
      }
      const auto& header = reader.Header();
      if (header.inLength > j6::devio::wire::kMaxBufferLength ||
          header.outLength > j6::devio::wire::kMaxBufferLength || reader.Input().size() != header.inLength) {
        std::abort();
      }
      reader.Next();
    }
    if (refused) break;
  }
  return 0;
}
