#include "text/utf16.h"

#include <gtest/gtest.h>

namespace j6 {
namespace {

TEST(Utf16, RoundTripsEveryPlane) {
  const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, emoji
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  EXPECT_EQ(utf16, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(Utf16, BrokenInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string expected;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},  // never a lead byte
      {"\xC3", u"\uFFFD"},  // cut short by the end
      {"\xC3"
       "A",
       u"\uFFFD"
       "A"},                            // cut short by an ASCII byte, which survives
      {"\xC0\x80", u"\uFFFD"},          // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8.size();
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
TEST(Utf16, ConversionInPiecesMatchesTheWholeAtEverySplit) {
  // Sequences of every length, broken ones, a surrogate, an overlong form and a lead byte at the end.
  const std::string text =
      "a\xC3\xA9"
      "b\xE2\x82\xAC"
      "c\xF0\x9F\x98\x80"
      "d\xE2\x82"
      "e\xED\xA0\x80"
      "f\xC0\xAF\xFF\x80"
      "0123456789abcdef0123456789\xF0\x9F\x98";
  const std::u16string whole = Utf8ToUtf16(text);
  for (size_t split = 0; split <= text.size(); ++split) {
    for (size_t second = split; second <= text.size(); ++second) {
      std::u16string out;
      std::string pending;
      const std::string_view pieces[] = {std::string_view(text).substr(0, split),
                                         std::string_view(text).substr(split, second - split),
                                         std::string_view(text).substr(second)};
      for (size_t i = 0; i < 3; ++i) {
        pending += pieces[i];
        const size_t used = AppendUtf8ToUtf16(out, pending, i == 2);
        ASSERT_LE(pending.size() - used, 3u);
        pending.erase(0, used);
      }
      EXPECT_TRUE(pending.empty());
      ASSERT_EQ(out, whole) << "split at " << split << " and " << second;
    }
  }
}

}  // namespace j6
