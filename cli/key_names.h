// Names of keys on the command line and in settings files: the layout's own names ("CapsLock", "LCtrl",
// "Num7"), names for the keys the keyboard can send but has no key of its own for ("F5", "Delete"), and
// "0x41" for any code. Matching ignores letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_layout.h"

namespace j6::cli {

class KeyNames {
 public:
  explicit KeyNames(const KeyLayout& layout);

  // The code a name stands for; nothing for a name nobody knows.
  std::optional<uint8_t> CodeOf(std::string_view name) const;
  // The name to show for a code: the layout's, else one of the extra names, else "0x41".
  std::string NameOf(uint32_t code) const;
  // The layout's names in layout order, for help texts.
  std::vector<std::string> LayoutNames() const;
  // The extra names of keys that are not on the layout.
  static std::vector<std::string> ExtraNames();

 private:
  struct Entry {
    std::string name;
    uint8_t code;
  };
  std::vector<Entry> m_entries;  // layout names first, so they win when shown
};

}  // namespace j6::cli
