#include "emulator/keyboard_state.h"

#include <zlib.h>

#include <algorithm>

#include "platform/byte_order.h"

namespace j6::emulator {

namespace {

// The rate code the keyboard starts with; the settings' default rate asks for the same code.
constexpr uint8_t kFactoryRateCode = 8;
// An opaque word the keyboard reports; read by request 11 only.
constexpr uint16_t kFactoryWord11 = 0x0100;

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}

}  // namespace

KeyboardState FactoryState() {
  KeyboardState state;
  state.keyTable = FactoryKeyTable();
  state.rateCode = kFactoryRateCode;
  state.word11 = kFactoryWord11;
  return state;
}

void EncodeState(const KeyboardState& state, FlashRecord& record) {
  using namespace flash;
  record.fill(0);
  uint8_t* p = record.data();
  StoreLe32(p + kMagicOffset, kMagic);
  StoreLe32(p + kVersionOffset, kVersion);
  std::copy(state.keyTable.begin(), state.keyTable.end(), p + kKeyTableOffset);
  p[kRateOffset] = state.rateCode;
  p[kValue7Offset] = state.value7;
  p[kValue9Offset] = state.value9;
  StoreLe16(p + kWord11Offset, state.word11);
  for (size_t i = 0; i < state.combinations.size(); ++i) {
    std::copy(state.combinations[i].begin(), state.combinations[i].end(),
              p + kCombinationsOffset + i * kCombinationBlockSize);
  }
  for (size_t i = 0; i < state.macros.size(); ++i) {
    std::copy(state.macros[i].begin(), state.macros[i].end(), p + kMacrosOffset + i * kMacroBlockSize);
  }
  StoreLe32(p + kCrcOffset, Crc32(p, kCrcOffset));
}

std::optional<KeyboardState> DecodeState(std::span<const uint8_t> bytes, std::string* reason) {
  using namespace flash;
  auto refuse = [&](const char* why) {
    if (reason != nullptr) *reason = why;
    return std::nullopt;
  };
  if (bytes.size() != kRecordSize) return refuse("wrong size");
  const uint8_t* p = bytes.data();
  if (LoadLe32(p + kMagicOffset) != kMagic) return refuse("not a keyboard state file");
  if (LoadLe32(p + kVersionOffset) != kVersion) return refuse("unknown version");
  if (LoadLe32(p + kCrcOffset) != Crc32(p, kCrcOffset)) return refuse("checksum mismatch");

  KeyboardState state;
  std::copy_n(p + kKeyTableOffset, kKeyTableSize, state.keyTable.begin());
  state.rateCode = p[kRateOffset];
  state.value7 = p[kValue7Offset];
  state.value9 = p[kValue9Offset];
  state.word11 = LoadLe16(p + kWord11Offset);
  for (size_t i = 0; i < state.combinations.size(); ++i) {
    std::copy_n(p + kCombinationsOffset + i * kCombinationBlockSize, kCombinationBlockSize,
                state.combinations[i].begin());
  }
  for (size_t i = 0; i < state.macros.size(); ++i) {
    std::copy_n(p + kMacrosOffset + i * kMacroBlockSize, kMacroBlockSize, state.macros[i].begin());
  }
  return state;
}

}  // namespace j6::emulator
