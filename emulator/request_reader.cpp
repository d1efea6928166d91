#include "emulator/request_reader.h"

#include <algorithm>

namespace j6::emulator {

size_t RequestReader::Feed(std::span<const uint8_t> input) {
  size_t used = 0;
  if (m_status != Status::NeedMore) return used;
  if (!m_haveHeader) {
    const size_t take = std::min(input.size(), sizeof m_header - m_headerBytes);
    std::copy_n(input.begin(), take, m_header + m_headerBytes);
    m_headerBytes += take;
    used += take;
    if (m_headerBytes < sizeof m_header) return used;
    if (!usb::wire::DecodeRequestHeader(m_header, m_setup)) {
      m_status = Status::Malformed;
      return used;
    }
    m_haveHeader = true;
    m_data.assign(usb::wire::RequestDataSize(m_setup), 0);
    m_dataBytes = 0;
  }
  const size_t take = std::min(input.size() - used, m_data.size() - m_dataBytes);
  std::copy_n(input.begin() + static_cast<ptrdiff_t>(used), take,
              m_data.begin() + static_cast<ptrdiff_t>(m_dataBytes));
  m_dataBytes += take;
  used += take;
  if (m_dataBytes == m_data.size()) m_status = Status::Ready;
  return used;
}

void RequestReader::Next() {
  if (m_status == Status::Malformed) return;
  m_status = Status::NeedMore;
  m_headerBytes = 0;
  m_haveHeader = false;
  m_data.clear();
  m_dataBytes = 0;
}

}  // namespace j6::emulator
