#include "driver/host/control_request_reader.h"

#include <algorithm>

namespace j6::host {

size_t ControlRequestReader::Feed(std::span<const uint8_t> input) {
  size_t used = 0;
  if (m_status != Status::NeedMore) return used;
  if (!m_haveHeader) {
    const size_t take = std::min(input.size(), sizeof m_header - m_headerBytes);
    std::copy_n(input.begin(), take, m_header + m_headerBytes);
    m_headerBytes += take;
    used += take;
    if (m_headerBytes < sizeof m_header) return used;
    if (!devio::wire::DecodeRequestHeader(m_header, m_request)) {
      m_status = Status::Malformed;
      return used;
    }
    m_haveHeader = true;
    m_input.assign(m_request.inLength, 0);
    m_inputBytes = 0;
  }
  const size_t take = std::min(input.size() - used, m_input.size() - m_inputBytes);
  std::copy_n(input.begin() + static_cast<ptrdiff_t>(used), take,
              m_input.begin() + static_cast<ptrdiff_t>(m_inputBytes));
  m_inputBytes += take;
  used += take;
  if (m_inputBytes == m_input.size()) m_status = Status::Ready;
  return used;
}

void ControlRequestReader::Next() {
  if (m_status == Status::Malformed) return;
  m_status = Status::NeedMore;
  m_headerBytes = 0;
  m_haveHeader = false;
  m_input.clear();
  m_inputBytes = 0;
}

}  // namespace j6::host
