// The ASCII rules every text reader here shares. Names in files (encodings, element names, INI keys,
// program paths) match without regard to the case of A-Z only, whatever the locale, and counts in reports
// are plain decimal digits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace j6 {

constexpr char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Letters outside A-Z compare exactly.
constexpr bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// The decimal digits of a count, for reports and messages.
inline std::u16string DecimalText(size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace j6
