// File names travel as UTF-16 but must come back as the very bytes they were.
#include <gtest/gtest.h>

#include "text/utf16.h"

namespace j6 {
namespace {

TEST(Utf16KeepingBytes, EveryByteStringComesBackAsItWas) {
  const std::string cases[] = {"plain/ascii",
                               "caf\xC3\xA9",
                               "caf\xE9",               // UTF-8 and Latin-1
                               "\xF0\x9F\x8E\xB9 key",  // outside the basic plane: a surrogate pair
                               "\xED\xB2\x80",          // an encoded surrogate is not UTF-8
                               "\xC0\xAF",
                               "\xE2\x82",
                               "\xFF\xFE\x80",  // overlong, cut short, never valid
                               std::string("a\0b", 3)};
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Utf16ToUtf8KeepingBytes(Utf8ToUtf16KeepingBytes(bytes)), bytes);
  }
  // Valid text reads as the usual conversion gives it; only the odd byte is escaped.
  EXPECT_EQ(Utf8ToUtf16KeepingBytes("caf\xC3\xA9"), u"caf\u00e9");
  EXPECT_EQ(Utf8ToUtf16KeepingBytes("caf\xE9/x"), u"caf\xDCE9/x");
  EXPECT_NE(Utf8ToUtf16KeepingBytes("caf\xE9"), Utf8ToUtf16("caf\xE9"));
  // A real pair whose low half looks like an escape stays a pair.
  EXPECT_EQ(Utf16ToUtf8KeepingBytes(u"\xD83C\xDCE9"), "\xF0\x9F\x83\xA9");
}

}  // namespace
}  // namespace j6
