#include "core/write_check.h"

#include <algorithm>
#include <cstdio>

#include "core/device_encoding.h"
#include "core/settings_store.h"
#include "core/settings_translator.h"
#include "platform/byte_order.h"

namespace j6 {

namespace {

// The apply is worked out, not shown: nothing to warn and nobody to tell.
class QuietTranslationHost final : public ITranslationHost {
 public:
  void ShowCombinationWarning(WarningOwner) override {}
  void PostAssignmentReset(uint32_t) override {}
};

// Answers nothing: the expected tables depend only on what is written.
class NoKeyboard final : public IKeyboardWriter {
 public:
  bool WriteMacro(int, const MacroBlock&) override { return true; }
  bool WriteCombination(int, const CombinationBlock&) override { return true; }
  bool ReadCombination(int, CombinationBlock&) override { return false; }
};

template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& block) {
  return {block.begin(), block.end()};
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return "nothing (the read failed)";
  std::string text;
  for (const uint8_t b : bytes) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X", b);
    if (!text.empty()) text += ' ';
    text += cell;
  }
  return text;
}

}  // namespace

bool WriteRecorder::WriteMacro(int number, const MacroBlock& block) {
  m_written.macros[number] = block;
  return m_next.WriteMacro(number, block);
}

bool WriteRecorder::WriteCombination(int number, const CombinationBlock& block) {
  m_written.combinations[number] = block;
  return m_next.WriteCombination(number, block);
}

bool WriteRecorder::ReadCombination(int number, CombinationBlock& block) {
  return m_next.ReadCombination(number, block);
}

WrittenTables ExpectedApply(SettingsImage settings, const KeyTable& start) {
  WrittenTables written;
  KeyboardTables tables;
  tables.keyTable = start;
  NoKeyboard keyboard;
  WriteRecorder recorder(keyboard, written);
  QuietTranslationHost host;
  tables.combinationSlots.ReleaseAllCombinationSlots(recorder);
  ClearAllMacros(recorder);
  TranslateSettings(settings, tables, recorder, host);
  written.keyTable = tables.keyTable;
  return written;
}

std::vector<TableDifference> CompareWithKeyboard(const WrittenTables& written, IKeyboardReader& reader) {
  std::vector<TableDifference> differences;
  KeyTable table{};
  if (!reader.ReadBackKeyTable(table)) {
    differences.push_back({TableDifference::Kind::kKeyEntry, -1, Bytes(written.keyTable), {}});
  } else {
    for (int position = 0; position < kKeyTablePositions; ++position) {
      const KeyEntry wrote = ReadKeyEntry(written.keyTable, position);
      const KeyEntry reads = ReadKeyEntry(table, position);
      if (wrote != reads)
        differences.push_back({TableDifference::Kind::kKeyEntry, position, Bytes(wrote), Bytes(reads)});
    }
  }
  for (const auto& [number, block] : written.combinations) {
    CombinationBlock reads{};
    if (!reader.ReadBackCombination(number, reads)) {
      differences.push_back({TableDifference::Kind::kCombination, number, Bytes(block), {}});
    } else if (reads != block) {
      differences.push_back({TableDifference::Kind::kCombination, number, Bytes(block), Bytes(reads)});
    }
  }
  for (const auto& [number, block] : written.macros) {
    MacroBlock reads{};
    if (!reader.ReadBackMacro(number, reads)) {
      differences.push_back({TableDifference::Kind::kMacro, number, Bytes(block), {}});
    } else if (reads != block) {
      differences.push_back({TableDifference::Kind::kMacro, number, Bytes(block), Bytes(reads)});
    }
  }
  return differences;
}

std::string DescribeDifferences(const std::vector<TableDifference>& differences) {
  std::string text;
  for (const TableDifference& d : differences) {
    switch (d.kind) {
      case TableDifference::Kind::kKeyEntry:
        text += d.number < 0 ? std::string("key table") : "position " + std::to_string(d.number);
        break;
      case TableDifference::Kind::kCombination:
        text += "combination " + std::to_string(d.number);
        break;
      case TableDifference::Kind::kMacro:
        text += "macro " + std::to_string(d.number);
        break;
    }
    if (d.number < 0) {
      text += ": cannot be read back\n";
      continue;
    }
    text += ": wrote " + Hex(d.written) + ", reads " + Hex(d.readBack) + "\n";
  }
  return text;
}

bool ReadVerifyWrites(IRegistry& registry) {
  std::unique_ptr<IRegistryKey> key;
  if (registry.OpenKey(kSettingsKeyPath, key) != RegStatus::kSuccess) return false;
  uint8_t data[4] = {};
  uint32_t type = kRegNone;
  uint32_t size = sizeof data;
  if (key->QueryValue(kVerifyWritesName, type, data, size) != RegStatus::kSuccess) return false;
  return type == kRegDword && size == sizeof data && LoadLe32(data) != 0;
}

bool SaveVerifyWrites(IRegistry& registry, bool on) {
  std::unique_ptr<IRegistryKey> key;
  if (registry.CreateKey(kSettingsKeyPath, key) != RegStatus::kSuccess) return false;
  uint8_t data[4] = {};
  StoreLe32(data, on ? 1 : 0);
  return key->SetValue(kVerifyWritesName, kRegDword, data) == RegStatus::kSuccess;
}

}  // namespace j6
