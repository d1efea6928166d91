#include "cli/key_entry_words.h"

#include <vector>

#include "core/device_encoding.h"
#include "core/device_tables.h"

namespace j6::cli {

namespace {

constexpr uint32_t kMouseDoubleClick = 10;
constexpr uint32_t kMediaCount = 18;
constexpr uint32_t kEditShortcuts = 9;  // edit shortcuts 0..8, window functions 9..13
constexpr uint32_t kBaseValues = 14;

bool IsCombinationEntry(const KeyEntry& entry) {
  return entry[0] == kKindCombination && entry[1] == 0 && entry[2] >= 1 && entry[2] <= kCombinationNumbers &&
         entry[3] == kCombinationEntryLength;
}

bool EntryRefersTo(const KeyEntry& entry, const CombinationBlock& expected,
                   const emulator::KeyboardState& state) {
  return IsCombinationEntry(entry) && expected != CombinationBlock{} &&
         state.combinations[static_cast<size_t>(entry[2] - 1)] == expected;
}

// The actions with words, in the order they are preferred.
std::vector<Action> NamedActions(const SettingsImage& settings, const KeyNames& names) {
  std::vector<Action> actions = {{TypeDefault, 0}};
  // Keys with a name of their own before those only a code names.
  for (const bool named : {true, false}) {
    for (uint32_t code = 1; code <= 0xFF; ++code) {
      if (UsageOfKey(code) != 0 && names.NameOf(code).starts_with("0x") != named)
        actions.push_back({TypeSingleKey, code});
    }
  }
  for (uint32_t value = 0; value < kMediaCount; ++value) actions.push_back({TypeMedia, value});
  for (const uint32_t value : {1u, 2u, 4u, 8u, 16u, kMouseDoubleClick}) actions.push_back({TypeMouse, value});
  const uint32_t combinations = std::min<uint32_t>(ReadCombCount(settings.combSetting), kCombRecordCount);
  for (uint32_t value = 0; value < combinations; ++value) actions.push_back({TypeCombination, value});
  for (uint32_t value = 0; value < kBaseValues; ++value)
    actions.push_back({value < kEditShortcuts ? TypeEdit : TypeBase, value});
  const uint32_t macros = std::min<uint32_t>(ReadMacroCount(settings.macroSetting), kMacroRecordCount);
  for (uint32_t value = 0; value < macros; ++value) actions.push_back({TypeMacro, value});
  return actions;
}

}  // namespace

bool ActionGivesEntry(const Action& action, int position, const SettingsImage& settings,
                      const emulator::KeyboardState& state) {
  const KeyEntry entry = ReadKeyEntry(state.keyTable, position);
  const uint32_t v = action.value;
  switch (action.type) {
    case TypeDefault:
      return v == 0 && entry == ReadKeyEntry(FactoryKeyTable(), position);
    case TypeSingleKey:
      return v <= 0xFF && UsageOfKey(v) != 0 && entry == KeyEntry{kKindKey, UsageOfKey(v), 0, 0};
    case TypeMouse:
      if (v == kMouseDoubleClick) return entry == KeyEntry{kKindMouse, 0, 1, 1};
      return v >= 1 && v <= 16 && entry == KeyEntry{kKindMouse, 0, static_cast<uint8_t>(v), 0};
    case TypeMedia:
    case TypeMedia2: {
      const uint16_t usage = MediaConsumerUsage(v);
      return usage != 0 && entry == KeyEntry{kKindConsumer, 0, static_cast<uint8_t>(usage >> 8),
                                             static_cast<uint8_t>(usage)};
    }
    case TypeMacro:
      // The block too: a macro edited since the last apply would give the keyboard other events.
      return v < ReadMacroCount(settings.macroSetting) && v < static_cast<uint32_t>(kMacroRecordCount) &&
             entry == KeyEntry{kKindMacro, 0, static_cast<uint8_t>(v + 1), kMacroEntryLength} &&
             state.macros[v + 1] ==
                 BuildMacroBlock(ReadMacroInfo(settings.macroSetting, static_cast<int>(v)));
    case TypeCombination:
      return v < ReadCombCount(settings.combSetting) && v < static_cast<uint32_t>(kCombRecordCount) &&
             EntryRefersTo(entry, EncodeCombination(ReadCombKey(settings.combSetting, static_cast<int>(v))),
                           state);
    case TypeBase:
      return EntryRefersTo(entry, BaseFunctionBlock(v), state);
    case TypeEdit:
      return EntryRefersTo(entry, EditShortcutBlock(v), state);
    default:
      return false;
  }
}

std::optional<Action> ActionOfEntry(int position, const std::optional<Action>& stored,
                                    const SettingsImage& settings, const emulator::KeyboardState& state,
                                    const KeyNames& names) {
  if (stored && ActionGivesEntry(*stored, position, settings, state)) return stored;
  for (const Action& action : NamedActions(settings, names)) {
    if (ActionGivesEntry(action, position, settings, state)) return action;
  }
  return std::nullopt;
}

}  // namespace j6::cli
