// Checking that the keyboard holds what an apply wrote: the key table, and every combination and macro
// block the apply wrote, read back and compared. The service records what it writes as it goes; a
// program that only asked for the apply works the same tables out with the translation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_tables.h"
#include "core/keyboard_writer.h"
#include "core/settings_record.h"
#include "platform/registry/registry.h"

namespace j6 {

// What the keyboard should hold after an apply: the key table and the last block written to each number.
struct WrittenTables {
  KeyTable keyTable{};
  std::map<int, CombinationBlock> combinations;
  std::map<int, MacroBlock> macros;
};

// Passes every request on to `next` and keeps the last block written to each number. Reads go to `next`.
class WriteRecorder final : public IKeyboardWriter {
 public:
  WriteRecorder(IKeyboardWriter& next, WrittenTables& written) : m_next(next), m_written(written) {}
  bool WriteMacro(int number, const MacroBlock& block) override;
  bool WriteCombination(int number, const CombinationBlock& block) override;
  bool ReadCombination(int number, CombinationBlock& block) override;

 private:
  IKeyboardWriter& m_next;
  WrittenTables& m_written;
};

// The tables a full apply of `settings` writes, on a keyboard whose current key table is `start`: all
// combination and macro numbers cleared, then the translation. A key table read back after the apply is
// a fair start: the translation gives every position it visits the same entry from either.
WrittenTables ExpectedApply(SettingsImage settings, const KeyTable& start);

// The keyboard's tables as read back.
class IKeyboardReader {
 public:
  virtual ~IKeyboardReader() = default;
  virtual bool ReadBackKeyTable(KeyTable& table) = 0;
  virtual bool ReadBackMacro(int number, MacroBlock& block) = 0;
  virtual bool ReadBackCombination(int number, CombinationBlock& block) = 0;
};

struct TableDifference {
  enum class Kind { kKeyEntry, kCombination, kMacro };
  Kind kind = Kind::kKeyEntry;
  int number = 0;                 // the position, or the block's number
  std::vector<uint8_t> written;   // what was written (the whole entry or block)
  std::vector<uint8_t> readBack;  // what the keyboard gave; empty when it could not be read
  bool operator==(const TableDifference&) const = default;
};

// Reads the key table and every block `written` names back and lists each difference; empty when the
// keyboard holds all of it.
std::vector<TableDifference> CompareWithKeyboard(const WrittenTables& written, IKeyboardReader& reader);

// One line per difference: "position 10: wrote 00 05 00 00, reads 00 04 00 00", "macro 3: ...".
std::string DescribeDifferences(const std::vector<TableDifference>& differences);

// Our own registry value beside the settings: REG_DWORD VerifyWrites, nonzero to have the service read
// the keyboard's tables back after every apply. Absent (the default) means off.
inline constexpr std::string_view kVerifyWritesName = "VerifyWrites";
bool ReadVerifyWrites(IRegistry& registry);
bool SaveVerifyWrites(IRegistry& registry, bool on);

}  // namespace j6
