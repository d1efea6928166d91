#include "service/usb_driver.h"

#include <array>
#include <cstring>

#include "core/settings_record.h"
#include "platform/devio/zokey_control_codes.h"
#include "platform/devio/zokey_device_path.h"
#include "platform/log/log.h"

namespace j6 {

namespace {

static_assert(kZokeyKeyTableSize == kKeyTableSize);
static_assert(kZokeyMacroBlockSize == kMacroBlockSize);
static_assert(kZokeyCombBlockSize == kCombinationBlockSize);

// A block request's buffer: the block number, then the block.
template <size_t BlockSize>
std::array<uint8_t, 1 + BlockSize> NumberedBlock(int number, const std::array<uint8_t, BlockSize>& block) {
  std::array<uint8_t, 1 + BlockSize> buffer{};
  buffer[0] = static_cast<uint8_t>(number);
  std::memcpy(buffer.data() + 1, block.data(), BlockSize);
  return buffer;
}

}  // namespace

bool CUSBDriver::OpenDevice() {
  if (m_handle != nullptr && !m_handle->Usable() && !m_handle->HostResponded()) return false;
  m_handle = m_opener.CreateFile(kZokeyUserPath);
  m_fault = LinkFault::kNone;
  return m_handle != nullptr;
}

bool CUSBDriver::CloseDevice() {
  m_handle.reset();
  return true;
}

bool CUSBDriver::Request(uint32_t code, const void* input, uint32_t inputLength, void* output,
                         uint32_t outputLength, uint32_t* bytesReturned) {
  if (m_handle == nullptr || m_fault != LinkFault::kNone) return false;
  if (m_handle->Usable() &&
      m_handle->DeviceIoControl(code, input, inputLength, output, outputLength, bytesReturned,
                                Deadline::After(devio::kControlRequestLimit))) {
    return true;
  }
  const NTSTATUS status = m_handle->LastStatus();
  // Each request after a fault fails at once without a word, so the fault is said once, here.
  if (!m_handle->Usable()) {
    log::Warning("the driver host broke the link or did not answer (request 0x%08X, status 0x%08X)", code,
                 static_cast<unsigned>(status));
    m_fault = LinkFault::kHostGone;
    // A host that is gone leaves nothing to wait for; one that did not answer is watched until it does.
    if (status == STATUS_PIPE_BROKEN) m_handle.reset();
  } else if (status == STATUS_IO_TIMEOUT || status == STATUS_DEVICE_NOT_CONNECTED) {
    log::Warning("the keyboard did not answer (request 0x%08X, status 0x%08X)", code,
                 static_cast<unsigned>(status));
    m_fault = LinkFault::kKeyboardSilent;
  }
  return false;
}

KeyTableRead CUSBDriver::ReadKeyTable(KeyTable& table) {
  uint32_t bytes = 0;
  if (!Request(IOCTL_ZOKEY_READ_KEYTABLE, nullptr, 0, table.data(), kZokeyKeyTableSize, &bytes)) {
    return KeyTableRead::kFailed;
  }
  if (bytes == kZokeyKeyTableSize) return KeyTableRead::kRead;
  return bytes == 0 ? KeyTableRead::kNoKeyboard : KeyTableRead::kFailed;
}

bool CUSBDriver::WriteKeyTable(const KeyTable& table) {
  return Request(IOCTL_ZOKEY_WRITE_KEYTABLE, table.data(), kZokeyKeyTableSize, nullptr, 0, nullptr);
}

bool CUSBDriver::WriteMacro(int number, const MacroBlock& block) {
  if (number < 0 || number > kMacroNumbers) return false;
  auto buffer = NumberedBlock(number, block);
  return Request(IOCTL_ZOKEY_WRITE_MACRO, buffer.data(), buffer.size(), buffer.data(), buffer.size(),
                 nullptr);
}

bool CUSBDriver::WriteCombination(int number, const CombinationBlock& block) {
  if (number < 0 || number > kCombinationNumbers) return false;
  const auto buffer = NumberedBlock(number, block);
  return Request(IOCTL_ZOKEY_WRITE_COMB, buffer.data(), buffer.size(), nullptr, 0, nullptr);
}

bool CUSBDriver::ReadCombination(int number, CombinationBlock& block) {
  if (number < 0 || number > kCombinationNumbers) return false;
  auto buffer = NumberedBlock(number, CombinationBlock{});
  uint32_t bytes = 0;
  // The block comes back at the start of the same buffer; a reply without it (no keyboard) is no read.
  if (!Request(IOCTL_ZOKEY_READ_COMB, buffer.data(), buffer.size(), buffer.data(), buffer.size(), &bytes) ||
      bytes < kCombinationBlockSize) {
    return false;
  }
  std::memcpy(block.data(), buffer.data(), kCombinationBlockSize);
  return true;
}

bool CUSBDriver::ReadMacro(int number, MacroBlock& block) {
  if (number < 0 || number > kMacroNumbers) return false;
  auto buffer = NumberedBlock(number, MacroBlock{});
  uint32_t bytes = 0;
  if (!Request(IOCTL_ZOKEY_READ_MACRO, buffer.data(), buffer.size(), buffer.data(), buffer.size(), &bytes) ||
      bytes < kMacroBlockSize) {
    return false;
  }
  std::memcpy(block.data(), buffer.data(), kMacroBlockSize);
  return true;
}

bool CUSBDriver::ReadReportRate(uint32_t& code) {
  uint8_t rate = 0;
  uint32_t bytes = 0;
  if (!Request(IOCTL_ZOKEY_GET_VALUE13, nullptr, 0, &rate, 1, &bytes) || bytes != 1) {
    return false;
  }
  code = rate;
  return true;
}

bool CUSBDriver::SetReportRate(uint32_t code) {
  if (!IsReportRateCode(code)) return false;
  const uint8_t rate = static_cast<uint8_t>(code);
  return Request(IOCTL_ZOKEY_SET_RATE, &rate, 1, nullptr, 0, nullptr);
}

}  // namespace j6
