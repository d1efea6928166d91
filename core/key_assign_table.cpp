#include "core/key_assign_table.h"

#include <algorithm>

#include "core/settings_store.h"

namespace j6 {

void CKeyAssignTable::BuildDefaults(const KeyLayout& layout, KeySettingBytes& table) {
  BuildDefaultKeySetting(layout, table);
  m_entries.clear();
  for (const tagButtonPos& key : layout) m_entries[key.code] = {key.code, TypeDefault, 0};
}

void CKeyAssignTable::LoadFromTable(KeyTableView table) {
  KeySettingBytes bytes;
  std::copy(table.begin(), table.end(), bytes.begin());
  m_entries.clear();
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment stored = ReadKeyAssignment(bytes, i);
    const uint8_t code = static_cast<uint8_t>(stored.keyCode);
    uint32_t value = 0;
    if (stored.type >= TypeBase && stored.type <= TypeSingleKey) {
      // A single key is a virtual-key code: only its low byte means anything.
      value = stored.type == TypeSingleKey ? (stored.value & 0xFF) : stored.value;
    }
    m_entries.try_emplace(code, KeyAssignment{code, stored.type, value});
  }
}

bool CKeyAssignTable::Store(StoreForm form, KeyTableSpan target) {
  m_entries.erase(0);
  if (m_entries.size() != kKeyCount) {
    m_messageBox.Show(form == StoreForm::kProfileFile ? u"error" : u"error!", u"", kMbOk);
    return false;
  }
  KeySettingBytes bytes;
  std::copy(target.begin(), target.end(), bytes.begin());
  int index = 0;
  for (const auto& [code, entry] : m_entries) {
    // The code the entry is filed under is the key's identity, also for an entry Lookup inserted.
    KeyAssignment out{code, entry.type, entry.value};
    if (form == StoreForm::kDefault) out = {code, TypeDefault, ReadKeyAssignment(bytes, index).value};
    WriteKeyAssignment(bytes, index++, out);
  }
  std::copy(bytes.begin(), bytes.end(), target.begin());
  return true;
}

KeyAssignment& CKeyAssignTable::Lookup(uint8_t code) {
  return m_entries[code];
}

void CKeyAssignTable::ResetKey(uint8_t code) {
  auto entry = m_entries.find(code);
  if (entry == m_entries.end()) return;
  entry->second.type = TypeDefault;
  entry->second.value = 0;
}

}  // namespace j6
