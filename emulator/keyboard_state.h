// Everything the keyboard keeps in its flash: the key table, the macro and combination blocks and the
// small values behind the remaining vendor requests. It is stored as one fixed-size record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/device_tables.h"
#include "core/key_table_description.h"

namespace j6::emulator {

inline constexpr int kMacroSlots = 256;  // a macro number is one byte: 0..255 are all addressable

struct KeyboardState {
  KeyTable keyTable{};
  std::array<MacroBlock, kMacroSlots> macros{};
  std::array<CombinationBlock, kCombinationNumbers> combinations{};  // numbers 1..8
  uint8_t rateCode = 0;  // request 12 sets it, request 13 reads it back
  uint8_t value7 = 0;    // request 7 sets it, request 8 reads it back
  uint8_t value9 = 0;    // request 9 sets it, request 10 reads it back
  uint16_t word11 = 0;   // read by request 11
  bool operator==(const KeyboardState&) const = default;
};

// The state out of the box: the factory key table, empty blocks, report-rate code 8.
KeyboardState FactoryState();

// The tables its keys refer to, for putting them into words.
inline KeyboardContents ContentsOf(const KeyboardState& state) {
  return {state.keyTable, state.macros, state.combinations, state.rateCode};
}

// The flash record: magic, version, the tables at fixed offsets, and a CRC-32 over everything before it.
namespace flash {
inline constexpr uint32_t kMagic = 0x424B364A;  // "J6KB"
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kMagicOffset = 0;
inline constexpr size_t kVersionOffset = 4;
inline constexpr size_t kKeyTableOffset = 8;
inline constexpr size_t kRateOffset = kKeyTableOffset + kKeyTableSize;  // 616
inline constexpr size_t kValue7Offset = kRateOffset + 1;
inline constexpr size_t kValue9Offset = kRateOffset + 2;
inline constexpr size_t kWord11Offset = kRateOffset + 4;  // one reserved byte before it keeps it aligned
inline constexpr size_t kCombinationsOffset = kRateOffset + 8;  // 624
inline constexpr size_t kMacrosOffset = kCombinationsOffset + kCombinationNumbers * kCombinationBlockSize;
inline constexpr size_t kCrcOffset = kMacrosOffset + kMacroSlots * kMacroBlockSize;
inline constexpr size_t kRecordSize = kCrcOffset + 4;
static_assert(kRateOffset == 616 && kCombinationsOffset == 624 && kMacrosOffset == 688);
static_assert(kRecordSize == 49844);
}  // namespace flash

using FlashRecord = std::array<uint8_t, flash::kRecordSize>;

void EncodeState(const KeyboardState& state, FlashRecord& record);
// Nothing when the bytes are not a whole, intact record of this version; *reason says what is wrong.
std::optional<KeyboardState> DecodeState(std::span<const uint8_t> bytes, std::string* reason = nullptr);

}  // namespace j6::emulator
