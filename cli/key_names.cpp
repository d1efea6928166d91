#include "cli/key_names.h"

#include <array>
#include <cstdio>
#include <utility>

#include "text/utf16.h"

namespace j6::cli {

namespace {

// Keys the keyboard can send (they have a usage) that are not among its programmable keys.
constexpr std::array<std::pair<std::string_view, uint8_t>, 21> kExtraKeys = {{
    {"F1", 0x70},     {"F2", 0x71},  {"F3", 0x72},          {"F4", 0x73},         {"F5", 0x74},
    {"F6", 0x75},     {"F7", 0x76},  {"F8", 0x77},          {"F9", 0x78},         {"F10", 0x79},
    {"F11", 0x7A},    {"F12", 0x7B}, {"PrintScreen", 0x2C}, {"ScrollLock", 0x91}, {"Pause", 0x13},
    {"Delete", 0x2E}, {"End", 0x23}, {"PageDown", 0x22},    {"Apps", 0x5D},       {"RWin", 0x5C},
    {"None", 0x00},
}};

char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::optional<uint8_t> HexCode(std::string_view text) {
  if (text.size() < 3 || text.size() > 4 || text[0] != '0' || Fold(text[1]) != 'x') return std::nullopt;
  unsigned value = 0;
  for (const char c : text.substr(2)) {
    const char f = Fold(c);
    if (f >= '0' && f <= '9') {
      value = value * 16 + static_cast<unsigned>(f - '0');
    } else if (f >= 'a' && f <= 'f') {
      value = value * 16 + static_cast<unsigned>(f - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

KeyNames::KeyNames(const KeyLayout& layout) {
  for (const tagButtonPos& key : layout) {
    if (key.code != 0 && !key.name.empty()) m_entries.push_back({Utf16ToUtf8(key.name), key.code});
  }
  for (const auto& [name, code] : kExtraKeys) m_entries.push_back({std::string(name), code});
}

std::optional<uint8_t> KeyNames::CodeOf(std::string_view name) const {
  for (const Entry& entry : m_entries) {
    if (SameName(entry.name, name)) return entry.code;
  }
  return HexCode(name);
}

std::string KeyNames::NameOf(uint32_t code) const {
  for (const Entry& entry : m_entries) {
    if (entry.code == code) return entry.name;
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", code & 0xFF);
  return text;
}

std::vector<std::string> KeyNames::LayoutNames() const {
  std::vector<std::string> names;
  for (const Entry& entry : m_entries) names.push_back(entry.name);
  names.resize(names.size() - kExtraKeys.size());
  return names;
}

std::vector<std::string> KeyNames::ExtraNames() {
  std::vector<std::string> names;
  names.reserve(kExtraKeys.size());
  for (const auto& [name, code] : kExtraKeys) names.emplace_back(name);
  return names;
}

}  // namespace j6::cli
