// One vocabulary: what the keyboard holds for a key reads back to the words `set` takes, and those words
// give the keyboard the same entry again; the help's columns; the settings file's own sentences.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "cli/actions.h"
#include "cli/commands.h"
#include "cli/key_entry_words.h"
#include "cli/key_names.h"
#include "cli/settings_json.h"
#include "core/device_encoding.h"
#include "core/device_tables.h"
#include "core/key_layout.h"
#include "core/settings_store.h"
#include "core/write_check.h"
#include "ctl_words_support.h"

namespace j6::cli {
namespace {

using Vocabulary = KeyNamesTest;

// Two macros and two combinations to refer to, every key at its own function.
std::unique_ptr<SettingsImage> WithMacrosAndCombinations(const KeyLayout& layout) {
  auto settings = std::make_unique<SettingsImage>();
  ResetSettingsToDefaults(layout, *settings);
  for (int m = 0; m < 2; ++m) {
    tagMacroInfo macro;
    macro.loopCount = 1;
    macro.eventCount = 2;
    macro.events[0] = {static_cast<uint8_t>(0x41 + m), 0, 100};
    macro.events[1] = {static_cast<uint8_t>(0x41 + m), 1, 50};
    WriteMacroInfo(settings->macroSetting, m, macro);
  }
  WriteMacroCount(settings->macroSetting, 2);
  tagCombKey first;
  first.keys = {0xA2, 0x43, 0, 0};  // the same keys as base:copy
  tagCombKey second;
  second.keys = {0xA0, 0xA4, 0x5A, 0};
  WriteCombKey(settings->combSetting, 0, first);
  WriteCombKey(settings->combSetting, 1, second);
  WriteCombCount(settings->combSetting, 2);
  return settings;
}

// The keyboard after a full apply of settings, as `keys` reads it.
emulator::KeyboardState Applied(const SettingsImage& settings) {
  const WrittenTables written = ExpectedApply(settings, FactoryKeyTable());
  emulator::KeyboardState state;
  state.keyTable = written.keyTable;
  for (const auto& [number, block] : written.combinations)
    state.combinations[static_cast<size_t>(number - 1)] = block;
  for (const auto& [number, block] : written.macros) state.macros[static_cast<size_t>(number)] = block;
  return state;
}

int IndexOf(const SettingsImage& settings, uint32_t code) {
  for (int i = 0; i < kKeyCount; ++i) {
    if (ReadKeyAssignment(settings.keySetting, i).keyCode == code) return i;
  }
  return -1;
}

TEST_F(Vocabulary, EveryKindReadFromTheKeyboardGivesWordsThatSetTheSameEntry) {
  struct Case {
    uint32_t key;
    Action stored;
    std::string words;       // what keys shows, knowing what was stored
    std::string wordsAlone;  // what it shows from the keyboard alone (the stored value lost or different)
  };
  const Case cases[] = {
      {0x14, {TypeSingleKey, 0xA2}, "key:LCtrl", "key:LCtrl"},
      {0x51, {TypeSingleKey, 0x74}, "key:F5", "key:F5"},
      {0x57, {TypeMedia, 1}, "media:play-pause", "media:play-pause"},
      {0x45, {TypeMedia2, 7}, "media2:mute", "media:mute"},
      {0x52, {TypeMouse, 16}, "mouse:back", "mouse:back"},
      {0x54, {TypeMouse, 10}, "mouse:double-click", "mouse:double-click"},
      {0x59, {TypeEdit, 1}, "base:copy", "combination:1"},  // the first combination has copy's keys
      {0x55, {TypeEdit, 2}, "base:paste", "base:paste"},
      {0x49, {TypeBase, 13}, "base:show-desktop", "base:show-desktop"},
      {0x4F, {TypeMacro, 1}, "macro:2", "macro:2"},
      {0x50, {TypeCombination, 1}, "combination:2", "combination:2"},
      {0x41, {TypeDefault, 0}, "default", "default"},
  };
  auto settings = WithMacrosAndCombinations(*s_layout);
  for (const Case& c : cases) {
    const int index = IndexOf(*settings, c.key);
    ASSERT_GE(index, 0) << c.words;
    WriteKeyAssignment(settings->keySetting, index, {c.key, c.stored.type, c.stored.value});
  }
  const emulator::KeyboardState keyboard = Applied(*settings);

  auto fromWords = WithMacrosAndCombinations(*s_layout);
  auto fromWordsAlone = WithMacrosAndCombinations(*s_layout);
  for (const Case& c : cases) {
    const auto position = PositionOfKey(c.key);
    ASSERT_TRUE(position) << c.words;
    const auto action = ActionOfEntry(*position, c.stored, *settings, keyboard, *s_names);
    ASSERT_TRUE(action) << c.words;
    EXPECT_EQ(ActionText(action->type, action->value, *s_names), c.words);
    const auto alone = ActionOfEntry(*position, std::nullopt, *settings, keyboard, *s_names);
    ASSERT_TRUE(alone) << c.wordsAlone;
    EXPECT_EQ(ActionText(alone->type, alone->value, *s_names), c.wordsAlone);
    // The words as set reads them.
    for (const auto& [words, target] :
         {std::pair{c.words, fromWords.get()}, {c.wordsAlone, fromWordsAlone.get()}}) {
      std::string error;
      const auto parsed = ParseAction(words, *s_names, &error);
      ASSERT_TRUE(parsed) << words << ": " << error;
      WriteKeyAssignment(target->keySetting, IndexOf(*target, c.key), {c.key, parsed->type, parsed->value});
    }
  }
  const emulator::KeyboardState again = Applied(*fromWords);
  const emulator::KeyboardState againAlone = Applied(*fromWordsAlone);
  for (const Case& c : cases) {
    const int position = *PositionOfKey(c.key);
    EXPECT_EQ(Meaning(again, position), Meaning(keyboard, position)) << c.words;
    EXPECT_EQ(Meaning(againAlone, position), Meaning(keyboard, position)) << c.wordsAlone;
  }
}

TEST_F(Vocabulary, EntriesNoWordsGiveHaveNone) {
  const auto settings = WithMacrosAndCombinations(*s_layout);
  emulator::KeyboardState keyboard = Applied(*settings);
  const int position = *PositionOfKey(0x41);
  const KeyEntry unknown[] = {
      {kKindKey, 0, 0, 0},                                // no function
      {kKindMacro, 0, 9, kMacroEntryLength},              // a macro the settings do not list
      {kKindCombination, 0, 3, kCombinationEntryLength},  // a block nobody wrote (all zero)
      {0x42, 1, 2, 3},                                    // no kind the keyboard knows
  };
  for (const KeyEntry& entry : unknown) {
    WriteKeyEntry(keyboard.keyTable, position, entry);
    EXPECT_FALSE(ActionOfEntry(position, std::nullopt, *settings, keyboard, *s_names)) << int{entry[0]};
  }
  // A macro's key names it only while the keyboard's block holds the macro's events.
  WriteKeyEntry(keyboard.keyTable, position, {kKindMacro, 0, 1, kMacroEntryLength});
  keyboard.macros[1] = BuildMacroBlock(ReadMacroInfo(settings->macroSetting, 0));
  const auto macro = ActionOfEntry(position, std::nullopt, *settings, keyboard, *s_names);
  ASSERT_TRUE(macro);
  EXPECT_EQ(ActionText(macro->type, macro->value, *s_names), "macro:1");
  keyboard.macros[1][3] ^= 0x01;  // another key in the first event
  EXPECT_FALSE(ActionOfEntry(position, std::nullopt, *settings, keyboard, *s_names));
  // A stored action that does not give what the keyboard holds is not shown as if it did.
  WriteKeyEntry(keyboard.keyTable, position, {kKindKey, UsageOfKey(0x42), 0, 0});
  const auto shown = ActionOfEntry(position, Action{TypeMedia, 1}, *settings, keyboard, *s_names);
  ASSERT_TRUE(shown);
  EXPECT_EQ(ActionText(shown->type, shown->value, *s_names), "key:B");
}

TEST(HelpColumns, WordsFillTheWidthRowByRow) {
  const std::vector<std::string> words = {"Esc", "CapsLock", "A", "NumEnter", "F1"};
  const struct {
    size_t width;
    std::string text;
  } cases[] = {
      {80, "  Esc       CapsLock  A         NumEnter  F1\n"},
      {32, "  Esc       CapsLock  A\n  NumEnter  F1\n"},
      {22, "  Esc       CapsLock\n  A         NumEnter\n  F1\n"},
      {5, "  Esc\n  CapsLock\n  A\n  NumEnter\n  F1\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InColumns(words, c.width), c.text) << c.width;
    std::istringstream lines(c.text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), std::max<size_t>(c.width, 10)) << line;
    }
  }
}

TEST_F(Vocabulary, TheSettingsFileSaysInItsOwnWordsWhatIsWrong) {
  auto settings = WithMacrosAndCombinations(*s_layout);
  const std::string good = DumpSettings(*settings, *s_names);
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string withoutMacros = good.substr(0, good.find("\"macros\": [")) + "\"macros\": [],\n  " +
                                    good.substr(good.find("\"combinations\""));
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"{\n  \"format\": x", "not JSON: something that is not JSON at line 2, column 13"},
      {"{\"format\": \"j6 settings\",", "not JSON: the text ends too early (line 1, column 26)"},
      {"", "not JSON: the text ends too early (line 1, column 1)"},
      {"{\"a\": \"\\uD800\"}", "not JSON: something that is not JSON at line 1, column"},
      {replaced("{\"key\": \"A\", \"action\": \"default\"}",
                "{\"key\": \"A\", \"action\": \"combination:3\"}"),
       ".action: there is no combination 3 (the file has 2)"},
  };
  for (const auto& [text, message] : damaged) {
    std::string error;
    EXPECT_FALSE(LoadSettings(text, *s_names, *settings, &error)) << message;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
  // A key may name a macro only when the file lists one, as set refuses one that is not there.
  std::string noMacro = withoutMacros;
  const std::string from = "{\"key\": \"A\", \"action\": \"default\"}";
  noMacro.replace(noMacro.find(from), from.size(), "{\"key\": \"A\", \"action\": \"macro:1\"}");
  std::string error;
  EXPECT_FALSE(LoadSettings(noMacro, *s_names, *settings, &error));
  EXPECT_NE(error.find("there is no macro 1 (the file has 0)"), std::string::npos) << error;
}

}  // namespace
}  // namespace j6::cli
