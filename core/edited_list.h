// Keys refer to the combinations (type 8) and the macros (type 4) by their position in a list that all
// keys share. The key dialog's pages edit a copy of such a list, rebuilt from its stored image, and write
// it back as a whole; when an element is deleted the elements after it move up. CEditedList holds that
// copy with where each element came from, so that writing it keeps the other keys on the element they were
// given, or unassigns them when that element is gone: no key ends up sending something its user did not
// choose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_assign_table.h"
#include "core/settings_record.h"
#include "core/settings_store.h"
#include "platform/registry/registry.h"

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

// How the combination list is stored.
struct CombinationListKind {
  using Element = tagCombKey;
  using Image = CombSettingBytes;
  static constexpr uint32_t kKeyType = TypeCombination;
  static constexpr int kCapacity = kCombRecordCount;
  static constexpr std::string_view kValueName = kCombSettingName;
  static uint32_t ReadCount(const Image& image) { return ReadCombCount(image); }
  static Element Read(const Image& image, int index) { return ReadCombKey(image, index); }
  static void Write(Image& image, int index, const Element& element) { WriteCombKey(image, index, element); }
  static void WriteCount(Image& image, uint32_t count) { WriteCombCount(image, count); }
};

// How the macro list is stored.
struct MacroListKind {
  using Element = tagMacroInfo;
  using Image = MacroSettingBytes;
  static constexpr uint32_t kKeyType = TypeMacro;
  static constexpr int kCapacity = kMacroRecordCount;
  static constexpr std::string_view kValueName = kMacroSettingName;
  static uint32_t ReadCount(const Image& image) { return ReadMacroCount(image); }
  static Element Read(const Image& image, int index) { return ReadMacroInfo(image, index); }
  static void Write(Image& image, int index, const Element& element) {
    WriteMacroInfo(image, index, element);
  }
  static void WriteCount(Image& image, uint32_t count) { WriteMacroCount(image, count); }
};

template <typename Kind>
class CEditedList {
 public:
  using Element = typename Kind::Element;
  using Image = typename Kind::Image;

  // The list as the image holds it. Foreign data may claim more elements than the image has room for;
  // the list then holds those it has room for.
  void Rebuild(const Image& image) {
    const auto count = std::min<uint32_t>(Kind::ReadCount(image), static_cast<uint32_t>(Kind::kCapacity));
    m_elements.clear();
    for (int i = 0; i < static_cast<int>(count); ++i) m_elements.push_back({Kind::Read(image, i), i});
    m_storedCount = static_cast<int>(count);
  }

  int Count() const { return static_cast<int>(m_elements.size()); }
  bool Contains(int index) const { return index >= 0 && index < Count(); }
  const Element& At(int index) const { return m_elements.at(static_cast<size_t>(index)).element; }
  Element& At(int index) { return m_elements.at(static_cast<size_t>(index)).element; }
  // Where the element stood in the image the list was rebuilt from, or kNotStored.
  int Origin(int index) const { return m_elements.at(static_cast<size_t>(index)).origin; }
  // Elements in the image the list was rebuilt from (or last saved into).
  int StoredCount() const { return m_storedCount; }

  // "<base> n" with the first n from 1 that no element is named by, as a name field holds it (a long base
  // cuts the number away).
  std::u16string FreeName(std::u16string_view base) const {
    const int count = Count();
    const auto nameFor = [&](int n) {
      NameField name{};
      SetNameText(name, std::u16string(base) + u" " + DecimalText(n));
      return name;
    };
    int n = 1;
    while (n <= count && IsNameTaken(nameFor(n))) ++n;
    return NameText(nameFor(n));
  }

  // A new element named name at the end; nothing when the list already holds limit elements.
  std::optional<int> Add(Element element, std::u16string_view name, int limit) {
    if (Count() >= std::min(limit, Kind::kCapacity)) return std::nullopt;
    SetNameText(element.name, name);
    m_elements.push_back({element, kNotStored});
    return Count() - 1;
  }

  // Takes the element out. The first other key on it loses it at once (its code is returned, for the main
  // window to save); the other users, and the keys on elements after it, follow when the list is saved.
  // A key refers to the stored image until then, so the element is found by where it came from; one made
  // since has no users yet.
  std::optional<uint8_t> Remove(int index, CKeyAssignTable& table, uint8_t editedKey) {
    if (!Contains(index)) return std::nullopt;
    const int origin = Origin(index);
    m_elements.erase(m_elements.begin() + index);
    if (origin == kNotStored) return std::nullopt;
    for (const auto& [code, entry] : table.Entries()) {
      if (code == editedKey || entry.type != Kind::kKeyType || entry.value != static_cast<uint32_t>(origin))
        continue;
      const uint8_t user = code;
      table.ResetKey(user);
      return user;
    }
    return std::nullopt;
  }

  // The element's name as typed, fallback for an empty one, cut to what a name field holds. Returns the
  // name as stored, which is what the element's line must show.
  std::u16string Rename(int index, std::u16string_view typed, std::u16string_view fallback) {
    NameField& name = At(index).name;
    SetNameText(name, typed.empty() ? fallback : typed);
    return NameText(name);
  }

  // Writes the list into the image; every other key stays on the element it was given, or loses it when
  // it was deleted. Returns the codes of the keys that changed. The list then is what the image holds.
  std::vector<uint8_t> Save(Image& image, CKeyAssignTable& table, uint8_t editedKey) {
    image.fill(0);
    std::vector<int> origins;
    for (int i = 0; i < Count(); ++i) {
      Kind::Write(image, i, At(i));
      origins.push_back(Origin(i));
    }
    Kind::WriteCount(image, static_cast<uint32_t>(Count()));
    const std::vector<int> newIndex = NewIndexOfStored(origins, m_storedCount);
    for (int i = 0; i < Count(); ++i) m_elements[static_cast<size_t>(i)].origin = i;
    m_storedCount = Count();
    return FollowListEdit(table, Kind::kKeyType, editedKey, newIndex);
  }

  // Stores the image as its value of the settings key, when that key exists; without it the image waits
  // for the main window's next save, which creates the key.
  static bool Store(IRegistry& registry, const Image& image) {
    std::unique_ptr<IRegistryKey> key;
    if (registry.OpenKey(kSettingsKeyPath, key) != RegStatus::kSuccess) return true;
    return key->SetValue(Kind::kValueName, kRegBinary, image) == RegStatus::kSuccess;
  }

 private:
  struct Edited {
    Element element;
    int origin;
  };

  static std::u16string DecimalText(int n) {
    const std::string digits = std::to_string(n);
    return {digits.begin(), digits.end()};
  }

  bool IsNameTaken(const NameField& name) const {
    return std::any_of(m_elements.begin(), m_elements.end(),
                       [&](const Edited& edited) { return edited.element.name == name; });
  }

  std::vector<Edited> m_elements;
  int m_storedCount = 0;
};

using CEditedCombinations = CEditedList<CombinationListKind>;
using CEditedMacros = CEditedList<MacroListKind>;

}  // namespace j6
