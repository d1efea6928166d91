// Profile.ini is outside input: any bytes must parse, and an edit must read back as written while
// leaving the other keys as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ini/ini_text.h"
#include "text/utf16.h"

namespace {

const char16_t* const kSections[] = {u"Profiles", u"PROFILES", u"Other", u""};
const char16_t* const kKeys[] = {u"Profile1", u"profile7", u"x", u";c"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the names and the value; the rest is the file.
  const uint8_t pick = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::u16string section = kSections[pick & 3];
  const std::u16string key = kKeys[(pick >> 2) & 3];
  const std::u16string otherKey = kKeys[((pick >> 2) + 1) & 3];
  const std::u16string value = j6::Utf8ToUtf16(text.substr(0, pick >> 4));

  const auto otherBefore = j6::FindIniValue(text, section, otherKey);
  if (j6::SetIniValue(text, section, key, value)) {
    if (j6::FindIniValue(text, section, key) != value) std::abort();
    if (j6::FindIniValue(text, section, otherKey) != otherBefore) std::abort();
  }
  return 0;
}
