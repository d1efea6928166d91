// The keyboard's own table formats and the fixed tables the service needs to fill them: the factory key
// table, the position map built from it, the virtual-key to HID usage table and the function tables that
// turn base functions, edit shortcuts and media codes into keyboard blocks or consumer usages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace j6 {

// Key table: one 4-byte entry per matrix position; byte 0 is the kind, bytes 1..3 depend on it.
inline constexpr int kKeyTablePositions = 152;
inline constexpr size_t kKeyEntrySize = 4;
inline constexpr size_t kKeyTableSize = 608;
static_assert(kKeyTablePositions * kKeyEntrySize == kKeyTableSize);

// Macro block: loop count (2 bytes, high first), then two bytes per event.
inline constexpr size_t kMacroBlockSize = 192;
inline constexpr int kMacroBlockEvents = 95;
static_assert(2 + 2 * kMacroBlockEvents <= kMacroBlockSize);
static_assert(2 + 2 * (kMacroBlockEvents + 1) > kMacroBlockSize, "a 96th event would not fit");

// Combination block: four (0, usage) pairs.
inline constexpr size_t kCombinationBlockSize = 8;
inline constexpr int kCombinationKeys = 4;
static_assert(size_t{2} * kCombinationKeys == kCombinationBlockSize);

inline constexpr int kCombinationNumbers = 8;  // combination blocks 1..8 on the keyboard
inline constexpr int kMacroNumbers = 11;       // macro blocks 1..11 are the ones the service writes
inline constexpr int kMarkerPosition = 147;

// Entry kinds (byte 0).
inline constexpr uint8_t kKindKey = 0x00;
inline constexpr uint8_t kKindMouse = 0x02;
inline constexpr uint8_t kKindConsumer = 0x04;
inline constexpr uint8_t kKindFactory07 = 0x07;  // factory-only, positions 1, 3, 5; copied, never interpreted
inline constexpr uint8_t kKindFactory0D = 0x0D;  // factory-only, positions 148..151
inline constexpr uint8_t kKindCombination = 0x23;
inline constexpr uint8_t kKindMacro = 0x53;
inline constexpr uint8_t kKindMarker = 0x70;

inline constexpr uint8_t kCombinationEntryLength = 8;  // byte 3 of a combination entry
inline constexpr uint8_t kMacroEntryLength = 0xC0;     // byte 3 of a macro entry (192)
static_assert(kCombinationEntryLength == kCombinationBlockSize && kMacroEntryLength == kMacroBlockSize);

using KeyTable = std::array<uint8_t, kKeyTableSize>;
using KeyEntry = std::array<uint8_t, kKeyEntrySize>;
using MacroBlock = std::array<uint8_t, kMacroBlockSize>;
using CombinationBlock = std::array<uint8_t, kCombinationBlockSize>;

KeyEntry ReadKeyEntry(const KeyTable& table, int position);
void WriteKeyEntry(KeyTable& table, int position, const KeyEntry& entry);

// The table the keyboard has out of the box.
const KeyTable& FactoryKeyTable();

// A one-byte value (byte 1 of the factory entries) to the lowest position whose entry carries it.
class CPositionMap {
 public:
  CPositionMap();  // empty: no value has a position
  static CPositionMap FromTable(const KeyTable& table);
  std::optional<int> Find(uint8_t value) const;

 private:
  std::array<int16_t, 256> m_positions;  // -1 where the value is in no entry
};

// Fills the factory table and rebuilds the position map from it.
void BuildFactoryTable(KeyTable& factoryTable, CPositionMap& positionMap);

// HID keyboard usage of a virtual-key code; 0 for codes the keyboard has no usage for.
uint8_t UsageOfKey(uint32_t keyCode);

// The matrix position of a layout key, or none. Some keys are placed by rule because the position map
// would put them on a factory-only entry or on the wrong key.
std::optional<int> PositionOfKey(const CPositionMap& positionMap, uint32_t keyCode);
// The same against the map of the factory table, for callers that keep no map of their own.
std::optional<int> PositionOfKey(uint32_t keyCode);

// Keyboard blocks for base functions (9..13) and edit shortcuts (0..8); any other value gives zeros.
CombinationBlock BaseFunctionBlock(uint32_t value);
CombinationBlock EditShortcutBlock(uint32_t value);

// HID consumer usage of a media code 0..17; 0 above.
uint16_t MediaConsumerUsage(uint32_t value);

}  // namespace j6
