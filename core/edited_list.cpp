#include "core/edited_list.h"

namespace j6 {

std::vector<int> NewIndexOfStored(std::span<const int> origins, int oldCount) {
  std::vector<int> newIndex(static_cast<size_t>(oldCount > 0 ? oldCount : 0), kDeletedElement);
  for (size_t position = 0; position < origins.size(); ++position) {
    const int origin = origins[position];
    if (origin >= 0 && origin < oldCount) newIndex[static_cast<size_t>(origin)] = static_cast<int>(position);
  }
  return newIndex;
}

std::vector<uint8_t> FollowListEdit(CKeyAssignTable& table, uint32_t listType, uint8_t editedKey,
                                    std::span<const int> newIndexOfOld) {
  std::vector<uint8_t> changed;
  for (const auto& [code, entry] : table.Entries()) {
    if (code == editedKey || entry.type != listType || entry.value >= newIndexOfOld.size()) continue;
    const int newIndex = newIndexOfOld[entry.value];
    KeyAssignment& stored = table.Lookup(code);
    if (newIndex == kDeletedElement) {
      stored.type = TypeDefault;
      stored.value = 0;
    } else if (stored.value != static_cast<uint32_t>(newIndex)) {
      stored.value = static_cast<uint32_t>(newIndex);
    } else {
      continue;
    }
    changed.push_back(code);
  }
  return changed;
}

}  // namespace j6
