// CUSBDriver: the service's one link to the keyboard, a handle to the bridge driver's control device
// "\\.\zokey" with one thin wrapper per control request. Every wrapper refuses, sending nothing, while the
// link is closed or when its argument is one the keyboard does not take.
//
// Every request waits at most the driver's own time for the keyboard plus a margin. A request that finds
// the driver host gone closes the link; one the host does not answer in time closes it too, keeping only
// the means to see the host respond again. Such a fault, or a keyboard that did not answer the driver,
// also makes every later request refuse until Resume, so a run of requests (an apply) ends at the first
// request that finds the link gone or timed out instead of waiting again for each of the others.
#pragma once

#include <cstdint>
#include <memory>

#include "core/device_tables.h"
#include "core/keyboard_writer.h"
#include "core/write_check.h"
#include "platform/devio/device_io.h"

namespace j6 {

// Why requests stopped.
enum class LinkFault {
  kNone,
  kHostGone,        // the driver host went away or did not answer in time: the link is closed
  kKeyboardSilent,  // the keyboard did not answer the driver in time, or went away during the request
};

// What reading the keyboard's key table gave.
enum class KeyTableRead {
  kRead,        // the whole table
  kNoKeyboard,  // the driver answered without a keyboard to ask (success, no bytes)
  kFailed,      // the link is closed, or the request failed
};

class CUSBDriver final : public IKeyboardWriter {
 public:
  explicit CUSBDriver(devio::IDeviceOpener& opener) : m_opener(opener) {}

  // Opens the control device; false, with the link left closed, when the driver does not serve it now,
  // or while the host that let the last request time out has not responded since (a stopped host is not
  // asked again: the new request would only wait for it too).
  [[nodiscard]] bool OpenDevice();
  // Closes the link when it is open; always succeeds.
  bool CloseDevice();
  // Open, and not broken or timed out.
  bool IsOpen() const { return m_handle != nullptr && m_handle->Usable(); }
  LinkFault Fault() const { return m_fault; }
  // Lets requests through again after a fault (the link stays as it is).
  void Resume() { m_fault = LinkFault::kNone; }

  [[nodiscard]] KeyTableRead ReadKeyTable(KeyTable& table);
  [[nodiscard]] bool WriteKeyTable(const KeyTable& table);
  // Macro numbers 0..11 and combination numbers 0..8 are what the keyboard takes.
  bool WriteMacro(int number, const MacroBlock& block) override;
  bool WriteCombination(int number, const CombinationBlock& block) override;
  bool ReadCombination(int number, CombinationBlock& block) override;
  // Reads macro number 0..11 back, for checking what an apply wrote.
  [[nodiscard]] bool ReadMacro(int number, MacroBlock& block);
  // Report-rate codes 1, 2 and 8 only.
  [[nodiscard]] bool SetReportRate(uint32_t code);
  // The report-rate code the keyboard holds.
  [[nodiscard]] bool ReadReportRate(uint32_t& code);

 private:
  [[nodiscard]] bool Request(uint32_t code, const void* input, uint32_t inputLength, void* output,
                             uint32_t outputLength, uint32_t* bytesReturned);

  devio::IDeviceOpener& m_opener;
  std::unique_ptr<devio::IDeviceHandle> m_handle;
  LinkFault m_fault = LinkFault::kNone;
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
