// Cutting the byte stream of a connection into frames, for servers and clients alike, with the
// protocol's decoder telling where a frame ends (frame_status.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/runtime/deadline.h"
#include "platform/runtime/frame_status.h"
#include "platform/runtime/unix_socket.h"

namespace j6 {

// What a protocol tells of the bytes at the front of a stream (size: the frame's, on kComplete).
using FrameMeasure = std::function<FrameStatus(std::span<const uint8_t> bytes, size_t& size)>;

// Collects the bytes of one connection and hands them out frame by frame. It never holds more than
// maxFrame bytes of a frame that is not complete, so a peer cannot make it grow beyond that.
class FrameReader {
 public:
  explicit FrameReader(size_t maxFrame);

  // Takes what the socket has now, without waiting. Done when bytes came (or there is no room until the
  // front frame is taken), Closed at the end of the stream, Failed on an error, TimedOut when nothing
  // was there to read.
  IoResult Receive(int fd);

  // The frame at the front: kComplete with *frame set (valid until Consume or Receive), kNeedMore, or
  // kMalformed (also for a frame that would exceed maxFrame).
  FrameStatus Front(const FrameMeasure& measure, std::span<const uint8_t>* frame) const;
  // Drops the front frame, once handled.
  void Consume(size_t size);

  // Bytes held: of a frame not yet complete, or of frames not yet taken.
  size_t Held() const { return m_end - m_begin; }
  bool HasBytes() const { return Held() > 0; }

 private:
  size_t m_maxFrame;
  // Room for maxFrame bytes, taken at the first receive and kept: a receive neither allocates nor clears.
  std::unique_ptr<uint8_t[]> m_buffer;
  size_t m_begin = 0;  // where the front frame starts in m_buffer
  size_t m_end = 0;    // where the bytes held end
};

// Waits for one whole frame on fd until the deadline: Done with *frame set (valid until the reader is used
// again); Closed, Failed or TimedOut otherwise. A stream that breaks the protocol is Failed.
IoResult ReadFrame(int fd, FrameReader& reader, const FrameMeasure& measure, Deadline deadline,
                   std::span<const uint8_t>* frame);

}  // namespace j6
