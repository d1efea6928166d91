// Character and entity references: what is replaced and what stays as written.
#include <gtest/gtest.h>

#include "text/utf16.h"
#include "text/xml_reader.h"

namespace j6 {
namespace {

TEST(XmlDecode, References) {
  struct Case {
    std::u16string_view text;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {u"x &amp; y &#65;&#x42;&lt;", u"x & y AB<"},
      {u"&AMP;&Amp;", u"&&"},
      {u"&quot;&apos;&gt;&nbsp;", u"\"'>\u00A0"},
      {u"&#X41;&#x6a;&#0065;", u"AjA"},
      {u"&#128512;&#x1F600;", u"\U0001F600\U0001F600"},
      {u"&thetasym;&euro;&hearts;", u"\u03D1\u20AC\u2665"},
      // Names HTML tells apart by case keep their own character; other spellings get the capital form.
      {u"&eacute;&Eacute;&EACUTE;&oslash;&Oslash;", u"\u00E9\u00C9\u00C9\u00F8\u00D8"},
      {u"&#65abc;", u"A"},  // the number stops at the first character that is not a digit
      {u"&# 65;&#+66;", u"AB"},
      // Kept as written.
      {u"&unknown;", u"&unknown;"},
      {u"&;", u"&;"},
      {u"&#0;&#x0;&#;&#x;", u"&#0;&#x0;&#;&#x;"},
      {u"&#-65;&#x110000;&#99999999;", u"&#-65;&#x110000;&#99999999;"},
      {u"&abcdefghij;", u"&abcdefghij;"},  // more than nine characters before ';'
      {u"&#00000065;", u"A"},              // nine are still read
      {u"&amp", u"&amp"},
      {u"&am\u00E9;", u"&am\u00E9;"},
      {u"& amp;", u"& amp;"},
      {u"&&amp;", u"&&"},
      {u"no references", u"no references"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeText(c.text), c.expected) << Utf16ToUtf8(c.text);
}

}  // namespace
}  // namespace j6
