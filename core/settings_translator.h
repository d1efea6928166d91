// Translates the stored key assignments into the keyboard's key table, writing the macro and combination
// blocks the assignments need on the way. The key table itself is left for the caller to write.
#pragma once

#include <cstdint>

#include "core/combination_slots.h"
#include "core/device_tables.h"
#include "core/keyboard_writer.h"
#include "core/settings_record.h"

namespace j6 {

// Whose window the combination warning is modal to: none for base functions and combinations, the task
// window for edit shortcuts.
enum class WarningOwner { None, TaskWindow };

// What the translation needs from the service besides keyboard requests.
class ITranslationHost {
 public:
  virtual ~ITranslationHost() = default;
  // Shows the combination warning ("CCombWarnDlg") modally and returns once it is closed.
  virtual void ShowCombinationWarning(WarningOwner owner) = 0;
  // Tells the configuration application that this key was reset to its factory function, so it stores
  // the reset and asks for a new apply: message 0x614 (wParam the task window, lParam the key code) to
  // its window, when that window is known.
  virtual void PostAssignmentReset(uint32_t keyCode) = 0;
};

// The service's view of the keyboard's tables for its whole life.
struct KeyboardTables {
  KeyTable keyTable{};  // the current table: as read from the keyboard, then edited by the translation
  KeyTable factoryTable = FactoryKeyTable();
  CPositionMap positionMap = CPositionMap::FromTable(FactoryKeyTable());
  CCombinationSlots combinationSlots;
};

enum class TranslationOutcome {
  AllKeysTranslated,
  EndedWithoutFreeCombination,  // the warning was shown and the remaining keys were not visited
};

// Visits the 92 assignments in order and edits `tables.keyTable` in place. An assignment that cannot be
// honoured (a macro index past the macro count, a combination when all eight blocks hold others) is reset
// to type 1 in `settings.keySetting` and reported through the host.
TranslationOutcome TranslateSettings(SettingsImage& settings, KeyboardTables& tables, IKeyboardWriter& writer,
                                     ITranslationHost& host);

}  // namespace j6
