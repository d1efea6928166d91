#include "cli/settings_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "cli/actions.h"
#include "core/settings_record.h"
#include "text/utf16.h"

namespace j6::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFormat = "j6 settings";
constexpr int kVersion = 1;

// ---- Writing ----

bool AllScalars(const Json& value) {
  for (const Json& member : value) {
    if (member.is_structured()) return false;
  }
  return true;
}

// Pretty, but a list or record of plain values stays on one line: one key, one event or one combination
// per line reads well and changes one line of a diff.
void Write(const Json& value, int indent, std::string& out) {
  if (!value.is_structured()) {
    out += value.dump();
    return;
  }
  const bool object = value.is_object();
  const char open = object ? '{' : '[';
  const char close = object ? '}' : ']';
  if (value.empty()) {
    out += open;
    out += close;
    return;
  }
  const bool oneLine = AllScalars(value);
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  out += open;
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!first) out += ',';
    first = false;
    if (oneLine) {
      if (it != value.begin()) out += ' ';
    } else {
      out += '\n';
      out += inner;
    }
    if (object) out += Json(it.key()).dump() + ": ";
    Write(*it, indent + 2, out);
  }
  if (!oneLine) out += '\n' + std::string(static_cast<size_t>(indent), ' ');
  out += close;
}

Json KeyJson(uint32_t code, const KeyNames& keys) {
  return code <= 0xFF ? Json(keys.NameOf(code)) : Json(code);
}

Json FlagJson(int32_t flag) {
  return (flag == 0 || flag == 1) ? Json(flag == 1) : Json(flag);
}

Json MacroJson(const tagMacroInfo& macro, const KeyNames& keys) {
  Json events = Json::array();
  const int count = std::min<int>(macro.eventCount, kMacroEventCapacity);
  for (int e = 0; e < count; ++e) {
    const MacroEvent& event = macro.events[static_cast<size_t>(e)];
    const Json direction = event.direction == 0   ? Json("down")
                           : event.direction == 1 ? Json("up")
                                                  : Json(event.direction);
    events.push_back(Json::array({KeyJson(event.keyCode, keys), direction, event.delay}));
  }
  Json json = Json::object();
  json["name"] = Utf16ToUtf8(NameText(macro.name));
  json["loops"] = macro.loopCount;
  json["loopEnabled"] = FlagJson(macro.loopEnabled);
  json["delaysRecorded"] = FlagJson(macro.delaysRecorded);
  json["events"] = std::move(events);
  return json;
}

Json CombinationJson(const tagCombKey& comb, const KeyNames& keys) {
  size_t used = comb.keys.size();
  while (used > 0 && comb.keys[used - 1] == 0) --used;
  Json list = Json::array();
  for (size_t i = 0; i < used; ++i) list.push_back(keys.NameOf(comb.keys[i]));
  Json json = Json::object();
  json["name"] = Utf16ToUtf8(NameText(comb.name));
  json["keys"] = std::move(list);
  return json;
}

// ---- Reading ----

// What is wrong and where; thrown inside this file only, caught by LoadSettings.
struct BadFile {
  std::string message;
};

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw BadFile{where + ": " + what};
}

const Json& Member(const Json& object, const char* name, const std::string& where) {
  const auto it = object.find(name);
  if (it == object.end()) Bad(where, std::string("\"") + name + "\" is missing");
  return *it;
}

int64_t Integer(const Json& value, const std::string& where, int64_t min, int64_t max) {
  if (!value.is_number_integer()) Bad(where, "must be a whole number");
  const int64_t number = value.get<int64_t>();
  if (number < min || number > max) Bad(where, "must be " + std::to_string(min) + ".." + std::to_string(max));
  return number;
}

std::string Text(const Json& value, const std::string& where) {
  if (!value.is_string()) Bad(where, "must be a text");
  return value.get<std::string>();
}

int32_t Flag(const Json& value, const std::string& where) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return static_cast<int32_t>(Integer(value, where, INT32_MIN, INT32_MAX));
}

uint8_t KeyCode(const Json& value, const KeyNames& keys, const std::string& where) {
  if (value.is_number_integer()) return static_cast<uint8_t>(Integer(value, where, 0, 0xFF));
  const std::string name = Text(value, where);
  const auto code = keys.CodeOf(name);
  if (!code) Bad(where, "unknown key name '" + name + "'");
  return *code;
}

void SetName(NameField& field, const Json& value, const std::string& where) {
  const std::u16string name = Utf8ToUtf16(Text(value, where));
  if (name.size() >= kNameUnits) Bad(where, "longer than " + std::to_string(kNameUnits - 1) + " characters");
  SetNameText(field, name);
}

const Json& List(const Json& object, const char* name, size_t maxSize) {
  const Json& list = Member(object, name, name);
  if (!list.is_array()) Bad(name, "must be a list");
  if (list.size() > maxSize)
    Bad(name, "holds " + std::to_string(list.size()) + ", at most " + std::to_string(maxSize) + " fit");
  return list;
}

void ReadKeys(const Json& root, const KeyNames& keys, SettingsImage& settings) {
  const Json& list = List(root, "keys", kKeyCount);
  if (list.size() != static_cast<size_t>(kKeyCount)) {
    Bad("keys",
        "holds " + std::to_string(list.size()) + " keys, the key table has " + std::to_string(kKeyCount));
  }
  std::set<uint32_t> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = "keys[" + std::to_string(i) + "]";
    const Json& entry = list[i];
    if (!entry.is_object()) Bad(where, "must be {\"key\": NAME, \"action\": ACTION}");
    const Json& keyJson = Member(entry, "key", where);
    const uint32_t code = keyJson.is_number_integer()
                              ? static_cast<uint32_t>(Integer(keyJson, where + ".key", 0, UINT32_MAX))
                              : KeyCode(keyJson, keys, where + ".key");
    if (code != 0 && !seen.insert(code).second)
      Bad(where, "the key " + keys.NameOf(code) + " is listed twice");
    std::string error;
    const auto action = ParseAction(Text(Member(entry, "action", where), where + ".action"), keys, &error);
    if (!action) Bad(where + ".action", error);
    WriteKeyAssignment(settings.keySetting, static_cast<int>(i), {code, action->type, action->value});
  }
}

void ReadMacros(const Json& root, const KeyNames& keys, SettingsImage& settings) {
  const Json& list = List(root, "macros", kMacroRecordCount);
  for (size_t m = 0; m < list.size(); ++m) {
    const std::string where = "macros[" + std::to_string(m) + "]";
    const Json& json = list[m];
    if (!json.is_object()) Bad(where, "must be a record");
    auto macro = std::make_unique<tagMacroInfo>();
    SetName(macro->name, Member(json, "name", where), where + ".name");
    macro->loopCount =
        static_cast<int32_t>(Integer(Member(json, "loops", where), where + ".loops", INT32_MIN, INT32_MAX));
    macro->loopEnabled = Flag(Member(json, "loopEnabled", where), where + ".loopEnabled");
    macro->delaysRecorded = Flag(Member(json, "delaysRecorded", where), where + ".delaysRecorded");
    const Json& events = Member(json, "events", where);
    if (!events.is_array() || events.size() > static_cast<size_t>(kMacroEventCapacity)) {
      Bad(where + ".events", "must be a list of at most " + std::to_string(kMacroEventCapacity) + " events");
    }
    for (size_t e = 0; e < events.size(); ++e) {
      const std::string at = where + ".events[" + std::to_string(e) + "]";
      const Json& event = events[e];
      if (!event.is_array() || event.size() != 3) Bad(at, "must be [KEY, \"down\" or \"up\", DELAY]");
      MacroEvent& target = macro->events[e];
      target.keyCode = KeyCode(event[0], keys, at);
      if (event[1] == "down" || event[1] == "up") {
        target.direction = event[1] == "up" ? 1 : 0;
      } else {
        target.direction = static_cast<uint8_t>(Integer(event[1], at, 0, 0xFF));
      }
      target.delay = static_cast<int32_t>(Integer(event[2], at, INT32_MIN, INT32_MAX));
    }
    macro->eventCount = static_cast<uint16_t>(events.size());
    WriteMacroInfo(settings.macroSetting, static_cast<int>(m), *macro);
  }
  WriteMacroCount(settings.macroSetting, static_cast<uint32_t>(list.size()));
}

void ReadCombinations(const Json& root, const KeyNames& keys, SettingsImage& settings) {
  const Json& list = List(root, "combinations", kCombRecordCount);
  for (size_t c = 0; c < list.size(); ++c) {
    const std::string where = "combinations[" + std::to_string(c) + "]";
    const Json& json = list[c];
    if (!json.is_object()) Bad(where, "must be a record");
    tagCombKey comb;
    SetName(comb.name, Member(json, "name", where), where + ".name");
    const Json& keyList = Member(json, "keys", where);
    if (!keyList.is_array() || keyList.size() > comb.keys.size())
      Bad(where + ".keys", "must be a list of at most 4 keys");
    for (size_t k = 0; k < keyList.size(); ++k) comb.keys[k] = KeyCode(keyList[k], keys, where + ".keys");
    WriteCombKey(settings.combSetting, static_cast<int>(c), comb);
  }
  WriteCombCount(settings.combSetting, static_cast<uint32_t>(list.size()));
}

// A key may only name a macro or a combination the file lists, as `set` only offers those.
void CheckReferences(const SettingsImage& settings) {
  const uint32_t macros = ReadMacroCount(settings.macroSetting);
  const uint32_t combinations = ReadCombCount(settings.combSetting);
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment key = ReadKeyAssignment(settings.keySetting, i);
    const std::string where = "keys[" + std::to_string(i) + "].action";
    if (key.type == TypeMacro && key.value < kMacroRecordCount && key.value >= macros)
      Bad(where, "there is no macro " + std::to_string(key.value + 1) + " (the file has " +
                     std::to_string(macros) + ")");
    if (key.type == TypeCombination && key.value < kCombRecordCount && key.value >= combinations) {
      Bad(where, "there is no combination " + std::to_string(key.value + 1) + " (the file has " +
                     std::to_string(combinations) + ")");
    }
  }
}

// Where the text stops being JSON, as a person finds it: line and column (from 1, in bytes), and whether
// it just ended too early.
std::string ParseProblem(std::string_view text, size_t byte) {
  // The parser counts the byte it stopped at from 1.
  const size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  const std::string place = "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
  if (at >= text.size()) return "the text ends too early (" + place + ")";
  return "something that is not JSON at " + place;
}

// The parser keeps the last of two equal names in one object; a file with such a pair is not ours.
bool RejectDuplicateNames(std::vector<std::set<std::string>>& open, std::string* duplicate, int /*depth*/,
                          Json::parse_event_t event, Json& parsed) {
  if (event == Json::parse_event_t::object_start) open.emplace_back();
  if (event == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
  if (event == Json::parse_event_t::key && !open.empty() &&
      !open.back().insert(parsed.get<std::string>()).second && duplicate->empty()) {
    *duplicate = parsed.get<std::string>();
  }
  return true;
}

}  // namespace

std::string DumpSettings(const SettingsImage& settings, const KeyNames& keys) {
  Json root = Json::object();
  root["format"] = kFormat;
  root["version"] = kVersion;
  root["rate"] = settings.rateSetting;
  root["profile"] = settings.proSettingSel + 1;
  Json keyList = Json::array();
  for (int i = 0; i < kKeyCount; ++i) {
    const KeyAssignment key = ReadKeyAssignment(settings.keySetting, i);
    Json entry = Json::object();
    entry["key"] = KeyJson(key.keyCode, keys);
    entry["action"] = ActionText(key.type, key.value, keys);
    keyList.push_back(std::move(entry));
  }
  root["keys"] = std::move(keyList);
  Json macros = Json::array();
  const uint32_t macroCount = std::min<uint32_t>(ReadMacroCount(settings.macroSetting), kMacroRecordCount);
  for (uint32_t m = 0; m < macroCount; ++m) {
    macros.push_back(MacroJson(ReadMacroInfo(settings.macroSetting, static_cast<int>(m)), keys));
  }
  root["macros"] = std::move(macros);
  Json combinations = Json::array();
  const uint32_t combCount = std::min<uint32_t>(ReadCombCount(settings.combSetting), kCombRecordCount);
  for (uint32_t c = 0; c < combCount; ++c) {
    combinations.push_back(CombinationJson(ReadCombKey(settings.combSetting, static_cast<int>(c)), keys));
  }
  root["combinations"] = std::move(combinations);
  std::string text;
  Write(root, 0, text);
  text += '\n';
  return text;
}

bool LoadSettings(std::string_view text, const KeyNames& keys, SettingsImage& settings, std::string* error) {
  std::vector<std::set<std::string>> open;
  std::string duplicate;
  Json root;
  try {
    root = Json::parse(text, [&](int depth, Json::parse_event_t event, Json& parsed) {
      return RejectDuplicateNames(open, &duplicate, depth, event, parsed);
    });
  } catch (const Json::parse_error& e) {
    if (error) *error = "not JSON: " + ParseProblem(text, e.byte);
    return false;
  } catch (const Json::exception&) {
    // The parser's other complaint is a number beyond what a double holds.
    if (error) *error = "not a settings file: it holds a number too large to read";
    return false;
  }
  try {
    if (!duplicate.empty()) Bad("file", "\"" + duplicate + "\" is given twice in one record");
    if (!root.is_object()) Bad("file", "must hold one JSON object");
    if (Member(root, "format", "file") != kFormat) Bad("format", "must be \"" + std::string(kFormat) + "\"");
    if (Integer(Member(root, "version", "file"), "version", kVersion, kVersion) != kVersion)
      Bad("version", "unknown");
    auto image = std::make_unique<SettingsImage>();
    const int64_t rate = Integer(Member(root, "rate", "file"), "rate", 1, 8);
    if (!IsReportRateCode(static_cast<uint64_t>(rate)))
      Bad("rate", "must be 1, 2 or 8 (the codes of 1000, 500 and 125 Hz)");
    image->rateSetting = static_cast<uint32_t>(rate);
    image->proSettingSel =
        static_cast<uint32_t>(Integer(Member(root, "profile", "file"), "profile", 1, 7) - 1);
    ReadKeys(root, keys, *image);
    ReadMacros(root, keys, *image);
    ReadCombinations(root, keys, *image);
    CheckReferences(*image);
    settings = *image;
  } catch (const BadFile& bad) {
    if (error) *error = bad.message;
    return false;
  } catch (const Json::exception&) {
    // Every value is checked for its type before it is read; this is a case those checks missed.
    if (error) *error = "not a settings file: a value has a type this program does not read there";
    return false;
  }
  return true;
}

}  // namespace j6::cli
