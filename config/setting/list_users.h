// Keys refer to the combinations (type 8) and the macros (type 4) by their position in a list. The pages
// edit a copy of such a list, rebuilt from its stored image, and write it back as a whole; when an element
// is deleted the elements after it move up. These helpers keep the other keys pointing at the element they
// were given, or unassign them when that element is gone, so that no key ends up sending something its
// user did not choose.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/key_assign_table.h"

namespace j6 {

// The origin of an element added since its list was rebuilt: it has no index in the stored image.
inline constexpr int kNotStored = -1;
// The new index of a stored element that is no longer in the list.
inline constexpr int kDeletedElement = -1;

// From the origin of every element of an edited list (its index in the image the list was rebuilt from,
// or kNotStored), the new index of each of the image's oldCount elements: kDeletedElement for those that
// are gone. Origins outside 0..oldCount-1 are ignored.
std::vector<int> NewIndexOfStored(std::span<const int> origins, int oldCount);

// Moves every key of the table except editedKey whose entry has listType and a value below the old count
// (the size of newIndexOfOld) to its element's new index, or makes it unassigned (type 1, value 0) when
// its element was deleted. Values at or above the old count named nothing and are left as they are.
// Returns the codes whose entries changed, in ascending order.
std::vector<uint8_t> FollowListEdit(CKeyAssignTable& table, uint32_t listType, uint8_t editedKey,
                                    std::span<const int> newIndexOfOld);

}  // namespace j6
