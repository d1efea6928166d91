#include "text/ascii.h"

#include <gtest/gtest.h>

namespace j6 {
namespace {

TEST(AsciiTest, FoldsOnlyTheLettersAToZ) {
  struct Case {
    std::u16string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {u"ISO-8859-1", u"iso-8859-1", true},
      {u"Content-Type", u"content-type", true},
      {u"", u"", true},
      {u"abc", u"abcd", false},
      {u"@[`{", u"`{@[", false},              // the neighbours of A-Z and a-z stay apart
      {u"\u00C4rger", u"\u00E4rger", false},  // letters outside ASCII compare exactly
      {u"\u0130d", u"id", false},             // no locale-dependent folding
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << std::string(c.a.begin(), c.a.end());
  }
}

TEST(AsciiTest, DecimalTextWritesPlainDigits) {
  EXPECT_EQ(DecimalText(0), u"0");
  EXPECT_EQ(DecimalText(4294967296u), u"4294967296");
}

}  // namespace
}  // namespace j6
