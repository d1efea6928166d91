// A set-up that uses everything the keyboard holds: all 92 keys assigned, eight distinct combinations
// and eleven macros, as the apply benchmark and the end-to-end tests send it.
#pragma once

#include <memory>

#include "core/key_layout.h"
#include "core/settings_record.h"
#include "core/settings_store.h"

namespace j6::testing {

inline std::unique_ptr<SettingsImage> FullSetup(const KeyLayout& layout) {
  auto image = std::make_unique<SettingsImage>();
  ResetSettingsToDefaults(layout, *image);
  for (int c = 0; c < 8; ++c) {
    tagCombKey comb;
    comb.keys = {0xA2, 0xA0, static_cast<uint8_t>(0x41 + c), 0};
    WriteCombKey(image->combSetting, c, comb);
  }
  WriteCombCount(image->combSetting, 8);
  for (int m = 0; m < 11; ++m) {
    tagMacroInfo macro;
    macro.loopCount = 1 + m;
    macro.eventCount = 40;
    for (int e = 0; e < macro.eventCount; ++e) {
      macro.events[static_cast<size_t>(e)] = {static_cast<uint8_t>(0x41 + (e / 2 + m) % 26),
                                              static_cast<uint8_t>(e % 2), 50 + 10 * e};
    }
    WriteMacroInfo(image->macroSetting, m, macro);
  }
  WriteMacroCount(image->macroSetting, 11);

  for (int i = 0; i < kKeyCount; ++i) {
    const uint32_t code = layout[static_cast<size_t>(i)].code;
    KeyAssignment key{code, TypeDefault, 0};
    if (i < 8) {
      key = {code, TypeCombination, static_cast<uint32_t>(i)};
    } else if (i < 19) {
      key = {code, TypeMacro, static_cast<uint32_t>(i - 8)};
    } else {
      switch (i % 4) {
        case 0:
          key = {code, TypeMedia, static_cast<uint32_t>(i % 18)};
          break;
        case 1:
          key = {code, TypeMouse, static_cast<uint32_t>(1 + i % 16)};
          break;
        case 2:
          key = {code, TypeSingleKey, static_cast<uint32_t>(0x41 + i % 26)};
          break;
        default:
          break;
      }
    }
    WriteKeyAssignment(image->keySetting, i, key);
  }
  return image;
}

}  // namespace j6::testing
