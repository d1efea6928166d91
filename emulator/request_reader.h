// Cuts the byte stream of one client connection into request frames. A frame that breaks the protocol
// (wrong magic, a data stage longer than allowed) makes the reader refuse everything after it, and the
// server closes that connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/usb/usb_device.h"
#include "platform/usb/wire.h"

namespace j6::emulator {

class RequestReader {
 public:
  enum class Status { NeedMore, Ready, Malformed };

  // Takes bytes until a frame is complete or the input is used up; returns how many it took. Once a frame
  // is Ready it takes nothing more until Next.
  size_t Feed(std::span<const uint8_t> input);
  Status GetStatus() const { return m_status; }

  // The complete request, while Ready.
  const usb::ControlSetup& Setup() const { return m_setup; }
  std::span<const uint8_t> Data() const { return m_data; }

  // Forgets the handled request and waits for the next.
  void Next();

 private:
  Status m_status = Status::NeedMore;
  uint8_t m_header[usb::wire::kRequestHeaderSize] = {};
  size_t m_headerBytes = 0;
  bool m_haveHeader = false;
  usb::ControlSetup m_setup;
  std::vector<uint8_t> m_data;
  size_t m_dataBytes = 0;
};

}  // namespace j6::emulator
