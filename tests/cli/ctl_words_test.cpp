// The words of j6ctl: key names, actions and the settings file, each read back to what was written.
#include <gtest/gtest.h>

#include <memory>

#include "cli/actions.h"
#include "cli/key_names.h"
#include "cli/settings_json.h"
#include "core/key_layout.h"
#include "core/settings_store.h"
#include "ctl_words_support.h"

namespace j6::cli {
namespace {

using CtlWords = KeyNamesTest;

TEST_F(CtlWords, KeyNamesIgnoreCaseAndCoverKeysOffTheLayout) {
  EXPECT_EQ(s_names->CodeOf("CapsLock"), 0x14);
  EXPECT_EQ(s_names->CodeOf("capslock"), 0x14);
  EXPECT_EQ(s_names->CodeOf("F5"), 0x74);
  EXPECT_EQ(s_names->CodeOf("0x41"), 0x41);
  EXPECT_EQ(s_names->CodeOf("0XfF"), 0xFF);
  for (const char* bad : {"", "Caps", "0x", "0x123", "0xZZ", "F13"})
    EXPECT_FALSE(s_names->CodeOf(bad)) << bad;
  EXPECT_EQ(s_names->NameOf(0xA2), "LCtrl");
  EXPECT_EQ(s_names->NameOf(0x2E), "Delete");
  EXPECT_EQ(s_names->NameOf(0xE8), "0xE8");
  EXPECT_EQ(s_names->LayoutNames().size(), static_cast<size_t>(kKeyCount));
}

TEST_F(CtlWords, EveryStoredAssignmentHasWordsThatReadBackToIt) {
  const std::vector<std::pair<Action, std::string>> named = {
      {{TypeDefault, 0}, "default"},
      {{TypeSingleKey, 0xA2}, "key:LCtrl"},
      {{TypeSingleKey, 0x74}, "key:F5"},
      {{TypeSingleKey, 0xE8}, "key:0xE8"},
      {{TypeMedia, 1}, "media:play-pause"},
      {{TypeMedia, 17}, "media:calculator"},
      {{TypeMedia2, 6}, "media2:volume-up"},
      {{TypeMouse, 16}, "mouse:back"},
      {{TypeMouse, 8}, "mouse:forward"},
      {{TypeMouse, 10}, "mouse:double-click"},
      {{TypeEdit, 1}, "base:copy"},
      {{TypeEdit, 8}, "base:undo"},
      {{TypeBase, 9}, "base:switch-window"},
      {{TypeBase, 13}, "base:show-desktop"},
      {{TypeMacro, 0}, "macro:1"},
      {{TypeCombination, 99}, "combination:100"},
      // Values no page offers keep their numbers.
      {{TypeMouse, 3}, "raw:3:3"},
      {{TypeMedia, 18}, "raw:5:18"},
      {{TypeEdit, 9}, "raw:6:9"},
      {{TypeBase, 4}, "raw:2:4"},
      {{TypeDefault, 7}, "raw:1:7"},
      {{0, 0}, "raw:0:0"},
      {{TypeSingleKey, 0x141}, "raw:9:321"},
      {{TypeMacro, 100}, "raw:4:100"},
  };
  for (const auto& [action, text] : named) {
    EXPECT_EQ(ActionText(action.type, action.value, *s_names), text);
    std::string error;
    EXPECT_EQ(ParseAction(text, *s_names, &error), action) << text << ": " << error;
  }
  EXPECT_EQ(ParseAction("reset", *s_names, nullptr), (Action{TypeDefault, 0}));
}

TEST_F(CtlWords, WordsThatAreNoActionSayWhatIsWrong) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"nothing", "unknown action"},
      {"key:Nope", "unknown key name 'Nope'"},
      {"media:loud", "play-pause"},
      {"mouse:3", "double-click"},
      {"base:paste-all", "select-all"},
      {"macro:0", "macro number must be 1..100"},
      {"combination:x", "1..100"},
      {"raw:5", "raw:TYPE:VALUE"},
      {"wheel:up", "unknown kind of action 'wheel'"},
  };
  for (const auto& [text, message] : bad) {
    std::string error;
    EXPECT_FALSE(ParseAction(text, *s_names, &error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
  }
}

// A set-up that uses every part of the file: named macros with odd flags, all kinds of assignment, and
// keys in an order of their own.
std::unique_ptr<SettingsImage> Varied(const KeyLayout& layout) {
  auto image = std::make_unique<SettingsImage>();
  ResetSettingsToDefaults(layout, *image);
  image->rateSetting = 2;
  image->proSettingSel = 4;
  for (int m = 0; m < 3; ++m) {
    tagMacroInfo macro;
    macro.delaysRecorded = m == 2 ? 7 : 1;
    macro.loopEnabled = m;
    macro.loopCount = 200 - m;
    macro.eventCount = static_cast<uint16_t>(m == 1 ? 96 : 3);
    for (int e = 0; e < macro.eventCount; ++e) {
      macro.events[static_cast<size_t>(e)] = {static_cast<uint8_t>(0x41 + e % 30),
                                              static_cast<uint8_t>(e % 3), 50 * e - 1};
    }
    SetNameText(macro.name, m == 0 ? u"caf\u00e9 \"quoted\"\n" : u"");
    WriteMacroInfo(image->macroSetting, m, macro);
  }
  WriteMacroCount(image->macroSetting, 3);
  tagCombKey comb;
  comb.keys = {0xA2, 0, 0x43, 0};
  SetNameText(comb.name, u"copy");
  WriteCombKey(image->combSetting, 0, comb);
  WriteCombCount(image->combSetting, 1);
  const uint32_t kinds[][2] = {{9, 0x74}, {5, 3}, {7, 17}, {3, 10}, {6, 2},
                               {2, 12},   {4, 2}, {8, 0},  {3, 3},  {1, 5}};
  const KeySettingBytes layoutOrder = image->keySetting;
  for (int i = 0; i < kKeyCount; ++i) {
    KeyAssignment key = ReadKeyAssignment(layoutOrder, i);
    key.type = kinds[i % 10][0];
    key.value = kinds[i % 10][1];
    WriteKeyAssignment(image->keySetting, (i * 7) % kKeyCount, key);
  }
  return image;
}

TEST_F(CtlWords, TheSettingsFileGivesBackTheSameSettings) {
  const auto settings = Varied(*s_layout);
  const std::string text = DumpSettings(*settings, *s_names);
  EXPECT_NE(text.find("    {\"key\": "), std::string::npos) << "one key per line";
  auto loaded = std::make_unique<SettingsImage>();
  std::string error;
  ASSERT_TRUE(LoadSettings(text, *s_names, *loaded, &error)) << error << "\n" << text;
  EXPECT_EQ(loaded->keySetting, settings->keySetting);
  EXPECT_EQ(loaded->macroSetting, settings->macroSetting);
  EXPECT_EQ(loaded->combSetting, settings->combSetting);
  EXPECT_EQ(loaded->rateSetting, 2u);
  EXPECT_EQ(loaded->proSettingSel, 4u);
  EXPECT_EQ(DumpSettings(*loaded, *s_names), text);
}

TEST_F(CtlWords, ADamagedSettingsFileIsRefusedWithItsPlaceAndChangesNothing) {
  const auto settings = Varied(*s_layout);
  const std::string good = DumpSettings(*settings, *s_names);
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {good.substr(0, good.size() / 2), "not JSON"},
      {"[]", "one JSON object"},
      {replaced("\"rate\": 2", "\"rate\": 3"), "rate: must be 1, 2 or 8"},
      {replaced("\"profile\": 5", "\"profile\": 9"), "profile: must be 1..7"},
      {replaced("\"version\": 1", "\"version\": 2"), "version"},
      {replaced("\"format\": \"j6 settings\"", "\"format\": \"other\""), "format"},
      {replaced("\"rate\": 2,", "\"rate\": 2, \"rate\": 8,"), "\"rate\" is given twice"},
      {replaced("{\"key\": \"Esc\"", "{\"key\": \"Escape\""), "unknown key name 'Escape'"},
      {replaced("\"action\": \"key:F5\"", "\"action\": \"key:F55\""), ".action: unknown key name 'F55'"},
      {replaced("{\"key\": \"Esc\"", "{\"key\": \"A\""), "listed twice"},
      {replaced("\"loops\": 200", "\"loops\": \"many\""), "macros[0].loops: must be a whole number"},
      {replaced("\"keys\": [\"LCtrl\"", "\"keys\": [\"LCtrl\", \"A\", \"B\", \"C\""), "at most 4 keys"},
  };
  for (const auto& [text, message] : damaged) {
    auto loaded = std::make_unique<SettingsImage>(*settings);
    loaded->rateSetting = 1;
    std::string error;
    EXPECT_FALSE(LoadSettings(text, *s_names, *loaded, &error)) << message;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(loaded->rateSetting, 1u);
    EXPECT_EQ(loaded->keySetting, settings->keySetting);
  }
  // A key table without all its keys.
  std::string shorter = good;
  const size_t first = shorter.find("    {\"key\"");
  shorter.erase(first, shorter.find('\n', first) + 1 - first);
  auto loaded = std::make_unique<SettingsImage>();
  std::string error;
  EXPECT_FALSE(LoadSettings(shorter, *s_names, *loaded, &error));
  EXPECT_NE(error.find("holds 91 keys"), std::string::npos) << error;
}

// A number beyond the range of a double (the parser cannot hold it) in any place a number stands, each
// numeric field in turn: refused like any other damage, never thrown past the reader.
TEST_F(CtlWords, ANumberBeyondAnyDoubleIsRefusedInEveryNumericField) {
  const auto settings = Varied(*s_layout);
  const std::string good = DumpSettings(*settings, *s_names);
  std::vector<std::pair<size_t, size_t>> numbers;  // where each number of the file stands
  bool inText = false;
  for (size_t at = 0; at < good.size(); ++at) {
    const char c = good[at];
    if (inText) {
      if (c == '\\') ++at;
      if (c == '"') inText = false;
      continue;
    }
    if (c == '"') {
      inText = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t end = good.find_first_not_of("-+.eE0123456789", at);
      numbers.emplace_back(at, end - at);
      at = end - 1;
    }
  }
  ASSERT_GT(numbers.size(), 10u);
  for (const auto& [at, length] : numbers) {
    for (const char* huge : {"1e400", "-1e400"}) {
      std::string text = good;
      text.replace(at, length, huge);
      auto loaded = std::make_unique<SettingsImage>(*settings);
      loaded->rateSetting = 1;
      std::string error;
      EXPECT_FALSE(LoadSettings(text, *s_names, *loaded, &error)) << text.substr(at > 40 ? at - 40 : 0, 80);
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(loaded->rateSetting, 1u);
    }
  }
}

}  // namespace
}  // namespace j6::cli
