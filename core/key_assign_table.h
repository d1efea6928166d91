// CKeyAssignTable: what each of the 92 keys is assigned to, by key code in ascending order. The
// configuration program keeps one for its lifetime and converts it to and from the 1104-byte KeySetting
// table of the registry and the profile files.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "core/key_layout.h"
#include "core/settings_record.h"
#include "platform/message_box.h"

namespace j6 {

using KeyTableView = std::span<const uint8_t, kKeySettingSize>;
using KeyTableSpan = std::span<uint8_t, kKeySettingSize>;

class CKeyAssignTable {
 public:
  enum class StoreForm {
    kRegistry,     // complete entries, for the registry ("error!" on a count mismatch)
    kProfileFile,  // complete entries, for a profile file ("error")
    kDefault,      // type 1 with the target's own values, for a new profile file ("error!")
  };

  // The count mismatch message of a store is shown through this.
  explicit CKeyAssignTable(IMessageBox& messageBox) : m_messageBox(messageBox) {}

  // Zeroes the table, fills it with the layout's keys in layout order, all unassigned, and makes this
  // table match it.
  void BuildDefaults(const KeyLayout& layout, KeySettingBytes& table);
  // Rebuilds this table from a KeySetting table; of repeated codes the first element wins.
  void LoadFromTable(KeyTableView table);
  // Writes the entries in ascending code order. When the table does not hold exactly 92 codes (after
  // dropping code 0) the message is shown, the target is left unchanged and false is returned.
  bool Store(StoreForm form, KeyTableSpan target);

  // The entry of a code, inserted with all fields 0 when the code is not present.
  KeyAssignment& Lookup(uint8_t code);
  // Makes a present key unassigned (type 1, value 0); an absent code changes nothing.
  void ResetKey(uint8_t code);

  const std::map<uint8_t, KeyAssignment>& Entries() const { return m_entries; }
  size_t Count() const { return m_entries.size(); }

 private:
  IMessageBox& m_messageBox;
  std::map<uint8_t, KeyAssignment> m_entries;
};

}  // namespace j6
