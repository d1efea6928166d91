#include "core/settings_translator.h"

#include "core/device_encoding.h"

namespace j6 {

namespace {

constexpr uint32_t kMouseDoubleClick = 10;

class CTranslationPass {
 public:
  CTranslationPass(SettingsImage& settings, KeyboardTables& tables, IKeyboardWriter& writer,
                   ITranslationHost& host)
      : m_settings(settings), m_tables(tables), m_writer(writer), m_host(host) {}

  TranslationOutcome Run() {
    for (int index = 0; index < kKeyCount; ++index) {
      if (!TranslateKey(index)) return TranslationOutcome::EndedWithoutFreeCombination;
    }
    return TranslationOutcome::AllKeysTranslated;
  }

 private:
  // False when the pass has to end here.
  bool TranslateKey(int index) {
    const KeyAssignment key = ReadKeyAssignment(m_settings.keySetting, index);
    const std::optional<int> position = PositionOfKey(m_tables.positionMap, key.keyCode);
    if (!position) return true;
    const int p = *position;
    ReleaseOrphanedCombination(p);

    const uint32_t v = key.value;
    KeyEntry entry = ReadKeyEntry(m_tables.keyTable, p);
    switch (key.type) {
      case TypeDefault:
        entry = ReadKeyEntry(m_tables.factoryTable, p);
        break;
      case TypeBase:
        return CombinationStep(index, key, p, BaseFunctionBlock(v), WarningOwner::None);
      case TypeEdit:
        return CombinationStep(index, key, p, EditShortcutBlock(v), WarningOwner::TaskWindow);
      case TypeCombination:
        // An index past the records names no combination at all; the entry stays as it is.
        if (v >= static_cast<uint32_t>(kCombRecordCount)) return true;
        return CombinationStep(index, key, p, EncodeCombination(ReadCombKey(m_settings.combSetting, v)),
                               WarningOwner::None);
      case TypeMouse:
        entry[0] = kKindMouse;
        entry[1] = 0;
        if (v == kMouseDoubleClick) {
          entry[2] = 1;
          entry[3] = 1;
        } else if (v >= 1 && v <= 16) {
          entry[2] = static_cast<uint8_t>(v);
          entry[3] = 0;
        }
        break;
      case TypeMacro:
        entry = MacroStep(index, key, p);
        break;
      case TypeMedia:
      case TypeMedia2: {
        const uint16_t usage = MediaConsumerUsage(v);
        entry = {kKindConsumer, 0, static_cast<uint8_t>(usage >> 8), static_cast<uint8_t>(usage)};
        break;
      }
      case TypeSingleKey:
        entry = {kKindKey, UsageOfKey(v & 0xFF), 0, 0};
        break;
      default:
        break;
    }
    WriteKeyEntry(m_tables.keyTable, p, entry);
    return true;
  }

  // A position about to be rewritten may hold the last reference to a combination block; its slot is
  // freed so a later key in this pass can have it.
  void ReleaseOrphanedCombination(int p) {
    const KeyEntry entry = ReadKeyEntry(m_tables.keyTable, p);
    if (entry[0] != kKindCombination || entry[1] != 0 || entry[3] != kCombinationEntryLength) return;
    for (int q = 0; q < kKeyTablePositions; ++q) {
      const KeyEntry other = ReadKeyEntry(m_tables.keyTable, q);
      if (q != p && other[0] == kKindCombination && other[2] == entry[2]) return;
    }
    m_tables.combinationSlots.ReleaseSlotNumbered(entry[2]);
  }

  bool CombinationStep(int index, const KeyAssignment& key, int p, const CombinationBlock& block,
                       WarningOwner owner) {
    const SlotAcquisition slot = m_tables.combinationSlots.AcquireCombinationSlot(block, m_writer);
    if (slot.number < 0) {
      m_host.ShowCombinationWarning(owner);
      ResetAssignment(index, key);
      return false;
    }
    if (!slot.existed) m_writer.WriteCombination(slot.number, block);
    WriteKeyEntry(m_tables.keyTable, p,
                  {kKindCombination, 0, static_cast<uint8_t>(slot.number), kCombinationEntryLength});
    return true;
  }

  KeyEntry MacroStep(int index, const KeyAssignment& key, int p) {
    const uint32_t count = ReadMacroCount(m_settings.macroSetting);
    if (key.value >= count || key.value >= static_cast<uint32_t>(kMacroRecordCount)) {
      // Reset keys get what the apply that follows the reset will give them: their factory function.
      ResetAssignment(index, key);
      return ReadKeyEntry(m_tables.factoryTable, p);
    }
    const int record = static_cast<int>(key.value);
    EncodeMacro(m_settings.macroSetting, record, m_writer);
    return {kKindMacro, 0, static_cast<uint8_t>(record + 1), kMacroEntryLength};
  }

  void ResetAssignment(int index, const KeyAssignment& key) {
    WriteKeyAssignment(m_settings.keySetting, index, {key.keyCode, TypeDefault, 0});
    m_host.PostAssignmentReset(key.keyCode);
  }

  SettingsImage& m_settings;
  KeyboardTables& m_tables;
  IKeyboardWriter& m_writer;
  ITranslationHost& m_host;
};

}  // namespace

TranslationOutcome TranslateSettings(SettingsImage& settings, KeyboardTables& tables, IKeyboardWriter& writer,
                                     ITranslationHost& host) {
  return CTranslationPass(settings, tables, writer, host).Run();
}

}  // namespace j6
