#include "platform/runtime/frame_reader.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace j6 {

FrameReader::FrameReader(size_t maxFrame) : m_maxFrame(maxFrame) {}

IoResult FrameReader::Receive(int fd) {
  const size_t held = Held();
  if (held >= m_maxFrame) return IoResult::Done;  // the front frame must be taken first
  if (!m_buffer) m_buffer = std::make_unique_for_overwrite<uint8_t[]>(m_maxFrame);
  if (m_begin > 0) {
    std::memmove(m_buffer.get(), m_buffer.get() + m_begin, held);
    m_begin = 0;
    m_end = held;
  }
  const size_t room = m_maxFrame - held;
  ssize_t n = 0;
  do {
    n = ::recv(fd, m_buffer.get() + held, room, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) m_end = held + static_cast<size_t>(n);
  if (n > 0) return IoResult::Done;
  if (n == 0 || errno == ECONNRESET) return IoResult::Closed;
  return errno == EAGAIN ? IoResult::TimedOut : IoResult::Failed;
}

FrameStatus FrameReader::Front(const FrameMeasure& measure, std::span<const uint8_t>* frame) const {
  const std::span<const uint8_t> bytes =
      m_buffer ? std::span<const uint8_t>(m_buffer.get() + m_begin, Held()) : std::span<const uint8_t>();
  size_t size = 0;
  const FrameStatus status = measure(bytes, size);
  if (status == FrameStatus::kComplete) {
    if (size == 0 || size > bytes.size() || size > m_maxFrame) return FrameStatus::kMalformed;
    *frame = bytes.first(size);
  }
  // A frame that cannot be complete within the bound never will be.
  if (status == FrameStatus::kNeedMore && bytes.size() >= m_maxFrame) return FrameStatus::kMalformed;
  return status;
}

void FrameReader::Consume(size_t size) {
  m_begin = std::min(m_begin + size, m_end);
  if (m_begin == m_end) m_begin = m_end = 0;
}

IoResult ReadFrame(int fd, FrameReader& reader, const FrameMeasure& measure, Deadline deadline,
                   std::span<const uint8_t>* frame) {
  for (;;) {
    switch (reader.Front(measure, frame)) {
      case FrameStatus::kComplete:
        return IoResult::Done;
      case FrameStatus::kMalformed:
        return IoResult::Failed;
      case FrameStatus::kNeedMore:
        break;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ProcessClock().Poll({&p, 1}, deadline);
    if (ready == 0) return IoResult::TimedOut;
    if (ready < 0) return IoResult::Failed;
    const IoResult received = reader.Receive(fd);
    if (received == IoResult::Closed || received == IoResult::Failed) return received;
  }
}

}  // namespace j6
