#include "core/device_tables.h"

#include <cassert>

namespace j6 {

namespace {

// Each word reads as bytes 0..3 of the entry, byte 0 first (most significant).
constexpr std::array<uint32_t, kKeyTablePositions> kFactoryEntries = {
    0x00480000, 0x07010000, 0x00000000, 0x07020000, 0x00E40000, 0x07040000, 0x00E00000, 0x003E0000,  // 0
    0x00140000, 0x002B0000, 0x00040000, 0x00290000, 0x001D0000, 0x008B0000, 0x00350000, 0x001E0000,  // 8
    0x001A0000, 0x00390000, 0x00160000, 0x00640000, 0x001B0000, 0x008A0000, 0x003A0000, 0x001F0000,  // 16
    0x00080000, 0x003C0000, 0x00070000, 0x003D0000, 0x00060000, 0x00880000, 0x003B0000, 0x00200000,  // 24
    0x00150000, 0x00170000, 0x00090000, 0x000A0000, 0x00190000, 0x00050000, 0x00220000, 0x00210000,  // 32
    0x00180000, 0x001C0000, 0x000D0000, 0x000B0000, 0x00100000, 0x00110000, 0x00230000, 0x00240000,  // 40
    0x000C0000, 0x00300000, 0x000E0000, 0x003F0000, 0x00360000, 0x00870000, 0x002E0000, 0x00250000,  // 48
    0x00120000, 0x00400000, 0x000F0000, 0x530000C0, 0x00370000, 0x00650000, 0x00410000, 0x00260000,  // 56
    0x00130000, 0x002F0000, 0x00330000, 0x00340000, 0x00320000, 0x00380000, 0x002D0000, 0x00270000,  // 64
    0x00470000, 0x530001C0, 0x00000000, 0x00E20000, 0x530002C0, 0x00E60000, 0x530003C0, 0x00460000,  // 72
    0x00890000, 0x002A0000, 0x00310000, 0x00440000, 0x00280000, 0x00450000, 0x00420000, 0x00430000,  // 80
    0x005F0000, 0x005C0000, 0x00590000, 0x002C0000, 0x00530000, 0x00510000, 0x004C0000, 0x530004C0,  // 88
    0x00600000, 0x005D0000, 0x005A0000, 0x00620000, 0x00540000, 0x004F0000, 0x00490000, 0x530005C0,  // 96
    0x00610000, 0x005E0000, 0x005B0000, 0x00630000, 0x00550000, 0x00560000, 0x004B0000, 0x004E0000,  // 104
    0x00570000, 0x00850000, 0x00580000, 0x00520000, 0x040000CD, 0x00500000, 0x004A0000, 0x004D0000,  // 112
    0x530006C0, 0x00E10000, 0x00E50000, 0x040000EA, 0x040000E9, 0x040000B5, 0x040000B6, 0x04000183,  // 120
    0x0400018A, 0x00E30000, 0x04000225, 0x04000226, 0x04000224, 0x04000227, 0x040000E2, 0x04000221,  // 128
    0x00910000, 0x0400022A, 0x00E70000, 0x04000194, 0x040000B7, 0x04000192, 0x04000223, 0x00900000,  // 136
    0x530007C0, 0x530008C0, 0x530009C0, 0x70FF0000, 0x0D020000, 0x0D030000, 0x0D000000, 0x0D010000,  // 144
};

struct UsagePair {
  uint8_t usage;
  uint8_t keyCode;
};

// Searched in order, first match wins: the three pairs for code 0 make sure code 0 yields usage 0, and the
// layout's own codes 0xC1 (mode key) and 0xC4 (Windows-key lock) come first.
constexpr std::array<UsagePair, 111> kUsagePairs = {{
    {0xFF, 0xC1}, {0x00, 0xC4}, {0x00, 0x00}, {0xE2, 0xAD}, {0x83, 0xB5},                              //
    {0x04, 0x41}, {0x05, 0x42}, {0x06, 0x43}, {0x07, 0x44}, {0x08, 0x45}, {0x09, 0x46}, {0x0A, 0x47},  //
    {0x0B, 0x48}, {0x0C, 0x49}, {0x0D, 0x4A}, {0x0E, 0x4B}, {0x0F, 0x4C}, {0x10, 0x4D}, {0x11, 0x4E},  //
    {0x12, 0x4F}, {0x13, 0x50}, {0x14, 0x51}, {0x15, 0x52}, {0x16, 0x53}, {0x17, 0x54}, {0x18, 0x55},  //
    {0x19, 0x56}, {0x1A, 0x57}, {0x1B, 0x58}, {0x1C, 0x59}, {0x1D, 0x5A},                              //
    {0x1E, 0x31}, {0x1F, 0x32}, {0x20, 0x33}, {0x21, 0x34}, {0x22, 0x35}, {0x23, 0x36}, {0x24, 0x37},  //
    {0x25, 0x38}, {0x26, 0x39}, {0x27, 0x30},                                                          //
    {0x28, 0x0D}, {0x29, 0x1B}, {0x2A, 0x08}, {0x2B, 0x09}, {0x2C, 0x20},                              //
    {0x2D, 0xBD}, {0x2E, 0xBB}, {0x2F, 0xDB}, {0x30, 0xDD}, {0x31, 0xDC}, {0x32, 0x00},                //
    {0x33, 0xBA}, {0x34, 0xDE}, {0x35, 0xC0}, {0x36, 0xBC}, {0x37, 0xBE}, {0x38, 0xBF}, {0x39, 0x14},  //
    {0x3A, 0x70}, {0x3B, 0x71}, {0x3C, 0x72}, {0x3D, 0x73}, {0x3E, 0x74}, {0x3F, 0x75}, {0x40, 0x76},  //
    {0x41, 0x77}, {0x42, 0x78}, {0x43, 0x79}, {0x44, 0x7A}, {0x45, 0x7B},                              //
    {0x46, 0x2C}, {0x47, 0x91}, {0x48, 0x13},                                                          //
    {0x49, 0x2D}, {0x4A, 0x24}, {0x4B, 0x21}, {0x4C, 0x2E}, {0x4D, 0x23}, {0x4E, 0x22},                //
    {0x4F, 0x27}, {0x50, 0x25}, {0x51, 0x28}, {0x52, 0x26},                                            //
    {0x53, 0x90}, {0x54, 0x6F}, {0x55, 0x6A}, {0x56, 0x6D}, {0x57, 0x6B}, {0x58, 0xDA},                //
    {0x59, 0x61}, {0x5A, 0x62}, {0x5B, 0x63}, {0x5C, 0x64}, {0x5D, 0x65}, {0x5E, 0x66}, {0x5F, 0x67},  //
    {0x60, 0x68}, {0x61, 0x69}, {0x62, 0x60}, {0x63, 0x6E}, {0x64, 0x00}, {0x65, 0x5D},                //
    {0xE0, 0xA2}, {0xE1, 0xA0}, {0xE2, 0xA4}, {0xE3, 0x5B}, {0xE4, 0xA3}, {0xE5, 0xA1}, {0xE6, 0xA5},  //
    {0xE7, 0x5C},
}};

constexpr uint8_t kLeftControl = 0xE0;
constexpr uint8_t kLeftAlt = 0xE2;
constexpr uint8_t kLeftGui = 0xE3;

// Base functions 9..13: modifier, key.
constexpr std::array<std::array<uint8_t, 2>, 5> kBaseFunctions = {{
    {kLeftAlt, 0x2B},  // 9 switch window: Alt+Tab
    {kLeftAlt, 0x3D},  // 10 close window: Alt+F4
    {kLeftGui, 0x0F},  // 11 lock: GUI+L
    {kLeftGui, 0x15},  // 12 run: GUI+R
    {kLeftGui, 0x07},  // 13 show desktop: GUI+D
}};
constexpr uint32_t kFirstBaseFunction = 9;

// Edit shortcuts 0..8, each with left Control: X, C, V, A, F, N, P, S, Z.
constexpr std::array<uint8_t, 9> kEditShortcutKeys = {0x1B, 0x06, 0x19, 0x04, 0x09, 0x11, 0x13, 0x16, 0x1D};

constexpr std::array<uint16_t, 18> kMediaUsages = {
    0x0183, 0x00CD, 0x00B7, 0x00B6, 0x00B5, 0x00EA, 0x00E9, 0x00E2, 0x0224,
    0x0225, 0x0226, 0x0227, 0x022A, 0x0221, 0x018A, 0x0223, 0x0194, 0x0192,
};

KeyTable MakeFactoryTable() {
  KeyTable table{};
  for (int p = 0; p < kKeyTablePositions; ++p) {
    const uint32_t word = kFactoryEntries[p];
    WriteKeyEntry(table, p,
                  {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                   static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
  }
  return table;
}

CombinationBlock ModifiedKeyBlock(uint8_t modifier, uint8_t key) {
  CombinationBlock block{};
  block[1] = modifier;
  block[3] = key;
  return block;
}

}  // namespace

KeyEntry ReadKeyEntry(const KeyTable& table, int position) {
  assert(position >= 0 && position < kKeyTablePositions);
  const size_t offset = static_cast<size_t>(position) * kKeyEntrySize;
  return {table[offset], table[offset + 1], table[offset + 2], table[offset + 3]};
}

void WriteKeyEntry(KeyTable& table, int position, const KeyEntry& entry) {
  assert(position >= 0 && position < kKeyTablePositions);
  const size_t offset = static_cast<size_t>(position) * kKeyEntrySize;
  for (size_t i = 0; i < kKeyEntrySize; ++i) table[offset + i] = entry[i];
}

const KeyTable& FactoryKeyTable() {
  static const KeyTable table = MakeFactoryTable();
  return table;
}

CPositionMap::CPositionMap() {
  m_positions.fill(-1);
}

CPositionMap CPositionMap::FromTable(const KeyTable& table) {
  CPositionMap map;
  for (int p = 0; p < kKeyTablePositions; ++p) {
    int16_t& slot = map.m_positions[ReadKeyEntry(table, p)[1]];
    if (slot < 0) slot = static_cast<int16_t>(p);
  }
  return map;
}

std::optional<int> CPositionMap::Find(uint8_t value) const {
  if (m_positions[value] < 0) return std::nullopt;
  return m_positions[value];
}

void BuildFactoryTable(KeyTable& factoryTable, CPositionMap& positionMap) {
  factoryTable = FactoryKeyTable();
  positionMap = CPositionMap::FromTable(factoryTable);
}

uint8_t UsageOfKey(uint32_t keyCode) {
  for (const UsagePair& pair : kUsagePairs) {
    if (pair.keyCode == keyCode) return pair.usage;
  }
  return 0;
}

std::optional<int> PositionOfKey(const CPositionMap& positionMap, uint32_t keyCode) {
  // The map alone would misplace these: 'A' shares byte 1 with the factory-only entry at 5, mute's usage
  // 0xE2 is also left Alt's, the other media keys have no keyboard usage (their places are consumer
  // entries), and 0xC3 and 0xC4 sit on factory-only entries.
  switch (keyCode) {
    case 0x41:
      return 10;
    case 0xAD:
      return 134;
    case 0xB5:
      return 127;
    case 0xAE:
      return 123;
    case 0xAF:
      return 124;
    case 0xC4:
      return 150;
    case 0xC3:
      return 148;
    default:
      return positionMap.Find(UsageOfKey(keyCode));
  }
}

std::optional<int> PositionOfKey(uint32_t keyCode) {
  static const CPositionMap map = CPositionMap::FromTable(FactoryKeyTable());
  return PositionOfKey(map, keyCode);
}

CombinationBlock BaseFunctionBlock(uint32_t value) {
  if (value < kFirstBaseFunction || value - kFirstBaseFunction >= kBaseFunctions.size()) return {};
  const auto& keys = kBaseFunctions[value - kFirstBaseFunction];
  return ModifiedKeyBlock(keys[0], keys[1]);
}

CombinationBlock EditShortcutBlock(uint32_t value) {
  if (value >= kEditShortcutKeys.size()) return {};
  return ModifiedKeyBlock(kLeftControl, kEditShortcutKeys[value]);
}

uint16_t MediaConsumerUsage(uint32_t value) {
  return value < kMediaUsages.size() ? kMediaUsages[value] : 0;
}

}  // namespace j6
