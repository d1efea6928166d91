#include "core/key_table_description.h"

#include <cstdio>

#include "core/usage_names.h"

namespace j6 {

namespace {

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string KeyName(uint8_t usage) {
  const std::string_view name = KeyboardUsageName(usage);
  const std::string code = Hex(usage, 2);
  return name.empty() ? "usage " + code : std::string(name) + " (" + code + ")";
}

std::string MouseButton(uint8_t code) {
  switch (code) {
    case 1:
      return "left button";
    case 2:
      return "right button";
    case 4:
      return "middle button";
    case 8:
      return "side button 1";
    case 16:
      return "side button 2";
    default:
      return "button code " + std::to_string(code);
  }
}

std::string Combination(const KeyboardContents& tables, uint8_t number) {
  std::string text = "combination " + std::to_string(number);
  if (number < 1 || number > tables.combinations.size()) return text + " (no such block)";
  const CombinationBlock& block = tables.combinations[number - 1];
  std::string keys;
  for (size_t i = 1; i < block.size(); i += 2) {
    if (block[i] == 0) continue;
    if (!keys.empty()) keys += " + ";
    keys += KeyName(block[i]);
  }
  return text + ": " + (keys.empty() ? "empty" : keys);
}

std::string Macro(const KeyboardContents& tables, uint8_t number) {
  std::string text = "macro " + std::to_string(number) + ": ";
  if (number >= tables.macros.size()) return text + "not read";
  const MacroBlock& block = tables.macros[number];
  std::string events;
  for (size_t i = 2; i + 1 < block.size(); i += 2) {
    const uint8_t timing = block[i];
    const uint8_t usage = block[i + 1];
    if (timing == 0 && usage == 0) break;  // the bytes after the last event are zero
    if (!events.empty()) events += ", ";
    events += (usage == 0 ? std::string("no key") : KeyName(usage)) +
              ((timing & 0x80) != 0 ? " up " : " down ") + std::to_string((timing & 0x7F) * 50) + " ms";
  }
  const unsigned loops = (block[0] << 8) | block[1];
  if (loops == 0 && events.empty()) return text + "empty";
  return text + "loop " + std::to_string(loops) + "; " + (events.empty() ? "no events" : events);
}

std::string RawBytes(const KeyEntry& entry) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", entry[0], entry[1], entry[2], entry[3]);
  return text;
}

}  // namespace

std::string DescribeEntry(const KeyboardContents& tables, const KeyEntry& entry) {
  switch (entry[0]) {
    case kKindKey:
      if (entry[1] == 0 && entry[2] == 0 && entry[3] == 0) return "no function";
      return "key " + KeyName(entry[1]);
    case kKindMouse:
      return "mouse " + MouseButton(entry[2]) + (entry[3] == 1 ? ", double click" : "");
    case kKindConsumer: {
      const uint16_t usage = static_cast<uint16_t>((entry[2] << 8) | entry[3]);
      const std::string_view name = ConsumerUsageName(usage);
      const std::string code = Hex(usage, 4);
      return "consumer " + (name.empty() ? "usage " + code : std::string(name) + " (" + code + ")");
    }
    case kKindCombination:
      return Combination(tables, entry[2]);
    case kKindMacro:
      return Macro(tables, entry[2]);
    case kKindMarker:
      return "marker";
    case kKindFactory07:
    case kKindFactory0D:
      return "factory function " + RawBytes(entry);
    default:
      return "unknown entry " + RawBytes(entry);
  }
}

std::string DescribeKeyboard(const KeyboardContents& tables) {
  std::string text;
  for (int position = 0; position < kKeyTablePositions; ++position) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d  ", position);
    text += number + DescribeEntry(tables, ReadKeyEntry(tables.keyTable, position)) + "\n";
  }
  text += "report rate code " + std::to_string(tables.rateCode) + "\n";
  return text;
}

}  // namespace j6
