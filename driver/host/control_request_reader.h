// Cuts the byte stream of one control-device connection into request frames. A frame that breaks the
// protocol (wrong magic, a buffer longer than allowed) makes the reader refuse everything after it, and
// the server closes that connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/devio/wire.h"

namespace j6::host {

class ControlRequestReader {
 public:
  enum class Status { NeedMore, Ready, Malformed };

  // Takes bytes until a frame is complete or the input is used up; returns how many it took. Once a frame
  // is Ready it takes nothing more until Next.
  size_t Feed(std::span<const uint8_t> input);
  Status GetStatus() const { return m_status; }

  // The complete request, while Ready.
  const devio::wire::RequestHeader& Header() const { return m_request; }
  std::span<const uint8_t> Input() const { return m_input; }

  // Forgets the handled request and waits for the next.
  void Next();

 private:
  Status m_status = Status::NeedMore;
  uint8_t m_header[devio::wire::kRequestHeaderSize] = {};
  size_t m_headerBytes = 0;
  bool m_haveHeader = false;
  devio::wire::RequestHeader m_request;
  std::vector<uint8_t> m_input;
  size_t m_inputBytes = 0;
};

}  // namespace j6::host
