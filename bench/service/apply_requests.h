// The keyboard requests of one apply, worked out without a service, and the vendor requests the bridge
// driver turns them into: what the service benchmarks send straight to the emulator to set the service's
// figures against.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "core/device_encoding.h"
#include "core/settings_translator.h"
#include "platform/runtime/deadline.h"
#include "platform/usb/usb_bus.h"
#include "quiet_translation_host.h"
#include "tests/service/expected_apply.h"
#include "tests/support/doubles/recording_keyboard_writer.h"

namespace j6::bench {

// One keyboard request of the apply, as the service's driver wrapper makes it and as the bridge driver
// turns it into a vendor request.
struct Request {
  RecordingKeyboardWriter::Kind kind;
  int number;
  std::vector<uint8_t> bytes;
};

struct Apply {
  std::vector<Request> blocks;  // the combination and macro requests, in order
  KeyTable keyTable{};          // and last the key table
  size_t Count() const { return blocks.size() + 1; }
};

inline Apply RequestsOfApply(const SettingsImage& settings, const KeyTable& start) {
  KeyboardTables tables;
  tables.keyTable = start;
  RecordingKeyboardWriter writer;
  QuietTranslationHost host;
  auto copy = std::make_unique<SettingsImage>(settings);
  tables.combinationSlots.ReleaseAllCombinationSlots(writer);
  ClearAllMacros(writer);
  TranslateSettings(*copy, tables, writer, host);
  Apply apply;
  for (const auto& request : writer.requests)
    apply.blocks.push_back({request.kind, request.number, request.bytes});
  apply.keyTable = tables.keyTable;
  return apply;
}

struct Transfer {
  usb::ControlSetup setup;
  std::vector<uint8_t> data;
};

// The vendor requests the bridge driver turns the apply's control requests into.
inline std::vector<Transfer> TransfersOf(const Apply& apply) {
  constexpr uint8_t kOut = usb::kTypeVendor | usb::kRecipientDevice;
  constexpr uint8_t kIn = kOut | usb::kDirIn;
  std::vector<Transfer> transfers;
  for (const auto& request : apply.blocks) {
    const auto number = static_cast<uint16_t>(request.number);
    switch (request.kind) {
      case RecordingKeyboardWriter::Kind::WriteMacro:
        transfers.push_back({{kOut, 3, number, 0, kMacroBlockSize}, request.bytes});
        break;
      case RecordingKeyboardWriter::Kind::WriteCombination:
        transfers.push_back({{kOut, 5, number, 0, kCombinationBlockSize}, request.bytes});
        break;
      case RecordingKeyboardWriter::Kind::ReadCombination:
        transfers.push_back({{kIn, 6, number, 0, kCombinationBlockSize}, std::vector<uint8_t>(8)});
        break;
    }
  }
  transfers.push_back({{kOut, 1, 0, 0, kKeyTableSize}, {apply.keyTable.begin(), apply.keyTable.end()}});
  return transfers;
}

// Sends the transfers to the device one after the other; the milliseconds it took, or -1 when one failed.
inline double SendStraight(usb::IUsbDevice& device, const std::vector<Transfer>& transfers) {
  std::vector<uint8_t> buffer(kKeyTableSize);
  const auto start = std::chrono::steady_clock::now();
  for (const Transfer& transfer : transfers) {
    std::copy(transfer.data.begin(), transfer.data.end(), buffer.begin());
    if (device.ControlTransfer(transfer.setup, buffer.data(), Deadline::After(std::chrono::seconds(5))) < 0)
      return -1.0;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace j6::bench
