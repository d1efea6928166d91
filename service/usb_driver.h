// CUSBDriver: the service's one link to the keyboard, a handle to the bridge driver's control device
// "\\.\zokey" with one thin wrapper per control request. Every wrapper refuses, sending nothing, while the
// link is closed or when its argument is one the keyboard does not take.
#pragma once

#include <cstdint>
#include <memory>

#include "core/device_tables.h"
#include "core/keyboard_writer.h"
#include "core/write_check.h"
#include "platform/devio/device_io.h"

namespace j6 {

inline constexpr std::u16string_view kControlDevicePath = u"\\\\.\\zokey";

// What reading the keyboard's key table gave.
enum class KeyTableRead {
  kRead,        // the whole table
  kNoKeyboard,  // the driver answered without a keyboard to ask (success, no bytes)
  kFailed,      // the link is closed, or the request failed
};

class CUSBDriver final : public IKeyboardWriter {
 public:
  explicit CUSBDriver(devio::IDeviceOpener& opener) : m_opener(opener) {}

  // Opens the control device; false, with the link left closed, when the driver does not serve it now.
  bool OpenDevice();
  // Closes the link when it is open; always succeeds.
  bool CloseDevice();
  bool IsOpen() const { return m_handle != nullptr; }

  KeyTableRead ReadKeyTable(KeyTable& table);
  bool WriteKeyTable(const KeyTable& table);
  // Macro numbers 0..11 and combination numbers 0..8 are what the keyboard takes.
  bool WriteMacro(int number, const MacroBlock& block) override;
  bool WriteCombination(int number, const CombinationBlock& block) override;
  bool ReadCombination(int number, CombinationBlock& block) override;
  // Reads macro number 0..11 back, for checking what an apply wrote.
  bool ReadMacro(int number, MacroBlock& block);
  // Report-rate codes 1, 2 and 8 only.
  bool SetReportRate(uint32_t code);
  // The report-rate code the keyboard holds.
  bool ReadReportRate(uint32_t& code);

 private:
  devio::IDeviceOpener& m_opener;
  std::unique_ptr<devio::IDeviceHandle> m_handle;
};

// The link's reads as the write check asks for them.
class DriverReadBack final : public IKeyboardReader {
 public:
  explicit DriverReadBack(CUSBDriver& driver) : m_driver(driver) {}
  bool ReadBackKeyTable(KeyTable& table) override {
    return m_driver.ReadKeyTable(table) == KeyTableRead::kRead;
  }
  bool ReadBackMacro(int number, MacroBlock& block) override { return m_driver.ReadMacro(number, block); }
  bool ReadBackCombination(int number, CombinationBlock& block) override {
    return m_driver.ReadCombination(number, block);
  }

 private:
  CUSBDriver& m_driver;
};

}  // namespace j6
