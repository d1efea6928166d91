// The reader on texts already in memory: the index Parse builds (also for broken documents), its error
// texts, navigation, element texts and attributes.
#include "text/xml_reader.h"

#include <gtest/gtest.h>

#include <set>

#include "text/utf16.h"

namespace j6 {
namespace {

using Index = CXmlReader::Index;

bool ParseText(CXmlReader& reader, std::u16string_view text) {
  reader.SetText(std::u16string(text));
  return static_cast<bool>(reader.Parse());
}

std::string Narrow(std::u16string_view text) {
  return Utf16ToUtf8(text);
}

// Every element hangs exactly once in the tree, with parent, sibling and level links that agree.
void ExpectConsistentTree(const CXmlReader& reader) {
  std::set<Index> seen;
  std::vector<std::pair<Index, uint32_t>> parents = {{0, 0}};
  while (!parents.empty()) {
    const auto [parent, depth] = parents.back();
    parents.pop_back();
    const Index first = reader.Element(parent)->firstChild;
    Index last = 0;
    for (Index e = first; e != 0; e = reader.Element(e)->nextSibling) {
      ASSERT_LT(e, reader.Count());
      ASSERT_TRUE(seen.insert(e).second) << "element " << e << " linked twice";
      EXPECT_EQ(reader.Element(e)->parent, parent);
      EXPECT_EQ(reader.Element(e)->levelFlags & kXmlLevelMask, depth);
      if (e != first) {
        EXPECT_EQ(reader.Element(e)->previousSibling, last);
      }
      last = e;
      parents.emplace_back(e, depth + 1);
    }
    if (first != 0) {
      EXPECT_EQ(reader.Element(first)->previousSibling, last);
    }
  }
  EXPECT_EQ(seen.size() + 1, reader.Count());
}

Index Find(CXmlReader& reader, std::u16string_view name) {
  for (Index i = 1; i < reader.Count(); ++i) {
    if (reader.ElementName(i) == name) return i;
  }
  return 0;
}

TEST(XmlReaderParse, WellFormedDocumentBuildsTheIndex) {
  CXmlReader reader;
  const std::u16string text = u"<?xml version=\"1.0\"?>\n<r a=\"1\">\n  <k>x</k>\n  <e/>\n</r>\n";
  ASSERT_TRUE(ParseText(reader, text));
  EXPECT_EQ(reader.Report(), u"");
  ASSERT_EQ(reader.Count(), 4u);
  const tagXmlElement& r = *reader.Element(1);
  EXPECT_EQ(r.start, text.find(u"<r"));
  EXPECT_EQ(r.length, text.find(u"</r>") + 4 - r.start);
  EXPECT_EQ(reader.StartTagLength(1), 9u);
  EXPECT_EQ(reader.EndTagLength(1), 4u);
  EXPECT_EQ(reader.StartTagLength(3), 4u);  // <e/>
  EXPECT_EQ(reader.EndTagLength(3), 0u);
  EXPECT_EQ(reader.Element(3)->length, 4u);
  EXPECT_EQ(reader.Element(2)->levelFlags & kXmlLevelMask, 1u);
  EXPECT_EQ(reader.Element(0)->firstChild, 1u);
  EXPECT_EQ(reader.Element(0)->levelFlags & kXmlIllFormed, 0u);
  ExpectConsistentTree(reader);
}

TEST(XmlReaderParse, EmptyElementTagsFollowTheSlashRule) {
  struct Case {
    std::u16string_view text;
    bool empty;
  };
  const Case cases[] = {
      {u"<a/>", true},       {u"<a />", true},     {u"<a b=\"1\"/>", true},
      {u"<a b='1'/>", true}, {u"<a b=1/>", false},  // the '/' belongs to the value 1/
      {u"<a b/>", false},                           // after an attribute name without value
  };
  for (const Case& c : cases) {
    CXmlReader reader;
    reader.SetText(std::u16string(c.text));
    reader.Parse();
    ASSERT_EQ(reader.Count(), 2u) << Narrow(c.text);
    EXPECT_EQ((reader.Element(1)->levelFlags & kXmlNotEnded) == 0, c.empty) << Narrow(c.text);
  }
}

TEST(XmlReaderParse, QuotedValuesHideMarkupOnlyAfterEquals) {
  CXmlReader reader;
  ASSERT_TRUE(ParseText(reader, u"<r><a b=\"x>y\" c = '</r>'>t</a></r>"));
  EXPECT_EQ(reader.Attribute(2, u"b"), u"x>y");
  EXPECT_EQ(reader.Attribute(2, u"c"), u"</r>");
  EXPECT_EQ(reader.ElementText(2), u"t");

  // A quote that does not follow '=' opens nothing: the tag ends at the first '>'.
  ASSERT_TRUE(ParseText(reader, u"<r><a b\"c>d</a></r>"));
  EXPECT_EQ(reader.ElementText(2), u"d");
}

TEST(XmlReaderParse, MismatchedTagsGiveTheirErrorsAndStayNavigable) {
  struct Case {
    std::u16string_view text;
    std::u16string_view error;
  };
  const Case cases[] = {
      {u"<r><a><b></a></r>", u"End tag 'a' at offset 9 does not match start tag 'b' at offset 6"},
      {u"<r></x></r>", u"No start tag for end tag 'x' at offset 3"},
      {u"<r>x", u"Element 'r' at offset 0 not ended"},
  };
  for (const Case& c : cases) {
    CXmlReader reader;
    EXPECT_FALSE(ParseText(reader, c.text)) << Narrow(c.text);
    EXPECT_EQ(reader.Report(), c.error);
    EXPECT_NE(reader.Element(0)->levelFlags & kXmlIllFormed, 0u);
    EXPECT_TRUE(reader.NextElement(u"r"));
    ExpectConsistentTree(reader);
  }

  CXmlReader reader;
  ParseText(reader, cases[0].text);
  const Index a = Find(reader, u"a");
  const Index b = Find(reader, u"b");
  EXPECT_NE(reader.Element(b)->levelFlags & kXmlNotEnded, 0u);
  EXPECT_EQ(reader.Element(b)->length, 3u);
  EXPECT_EQ(reader.EndTagLength(b), 0u);
  EXPECT_EQ(reader.Element(a)->levelFlags & kXmlNotEnded, 0u);
  EXPECT_EQ(reader.Element(a)->length, 10u);  // <a><b></a>
  EXPECT_TRUE(reader.NextElement(u"r"));
  EXPECT_TRUE(reader.NextChild(u"a"));
  reader.EnterChild();
  EXPECT_TRUE(reader.NextChild(u"b"));  // b stays a's child: only its own children would move
}

TEST(XmlReaderParse, NotEndedElementsHandTheirChildrenToTheirParent) {
  CXmlReader reader;
  // a is closed by r's end tag: b and c become r's children after a.
  EXPECT_FALSE(ParseText(reader, u"<r><a><b>x</b><c/></r>"));
  EXPECT_EQ(reader.Report(), u"End tag 'r' at offset 18 does not match start tag 'a' at offset 3");
  ExpectConsistentTree(reader);
  std::vector<std::u16string> children;
  ASSERT_TRUE(reader.NextElement(u"r"));
  while (reader.NextChild()) children.emplace_back(reader.ElementName(reader.ChildPosition()));
  EXPECT_EQ(children, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(reader.ElementText(Find(reader, u"b")), u"x");
  EXPECT_EQ(reader.ElementText(Find(reader, u"a")), u"");

  // At the end of the text every open element is closed, innermost first, so all end up top-level.
  EXPECT_FALSE(ParseText(reader, u"<r><a><b><c/>"));
  EXPECT_EQ(reader.Report(), u"Root element has sibling");
  ExpectConsistentTree(reader);
  std::vector<std::u16string> top;
  while (reader.NextElement()) top.emplace_back(reader.ElementName(reader.MainPosition()));
  EXPECT_EQ(top, (std::vector<std::u16string>{u"r", u"a", u"b", u"c"}));
}

TEST(XmlReaderParse, EndTagNamesPairByTheNameRule) {
  CXmlReader reader;
  // "a=x" names a when a is followed by '=': b, between them, is not ended.
  EXPECT_FALSE(ParseText(reader, u"<r><a><b></a=x></r>"));
  EXPECT_EQ(reader.Report(), u"End tag 'a=x' at offset 9 does not match start tag 'b' at offset 6");
  EXPECT_NE(reader.Element(Find(reader, u"b"))->levelFlags & kXmlNotEnded, 0u);
  EXPECT_EQ(reader.Element(Find(reader, u"a"))->levelFlags & kXmlNotEnded, 0u);
  // The innermost of several candidates wins.
  EXPECT_FALSE(ParseText(reader, u"<r><a><a><b><c></a></a></r>"));
  EXPECT_EQ(reader.Report(), u"End tag 'a' at offset 15 does not match start tag 'c' at offset 12");
  ExpectConsistentTree(reader);
  EXPECT_EQ(reader.Element(2)->levelFlags & kXmlNotEnded, 0u);
  EXPECT_EQ(reader.Element(3)->levelFlags & kXmlNotEnded, 0u);
  // Case counts.
  EXPECT_FALSE(ParseText(reader, u"<r></R></r>"));
  EXPECT_EQ(reader.Report(), u"No start tag for end tag 'R' at offset 3");
}

TEST(XmlReaderParse, DocumentLevelErrors) {
  struct Case {
    std::u16string_view text;
    std::u16string_view error;
  };
  const Case cases[] = {
      {u"", u"Empty document"},
      {u"just text", u"No root element"},
      {u"<!-- only a comment -->", u"No root element"},
      {u"<a/><b/>", u"Root element has sibling"},
      // Replaces an earlier error.
      {u"<a></x></a><b/>", u"Root element has sibling"},
  };
  for (const Case& c : cases) {
    CXmlReader reader;
    EXPECT_FALSE(ParseText(reader, c.text)) << Narrow(c.text);
    EXPECT_EQ(reader.Report(), c.error);
  }
  CXmlReader reader;
  ParseText(reader, u"<a/><b/>");
  EXPECT_TRUE(reader.NextElement());
  EXPECT_TRUE(reader.NextElement(u"b"));
}

TEST(XmlReaderParse, TheResultSaysWhatIsWrongAndWhere) {
  struct Case {
    std::u16string_view text;
    XmlStatus status;
    size_t offset;
    std::u16string_view description;
  };
  const Case cases[] = {
      {u"<r><k>v</k></r>", XmlStatus::kOk, 0, u""},
      {u"", XmlStatus::kEmpty, 0, u"Empty document"},
      {u"just text", XmlStatus::kNoRoot, 0, u"No root element"},
      {u"<a/>  <b/>", XmlStatus::kRootHasSibling, 6, u"Root element has sibling"},
      {u"<r><a></r>", XmlStatus::kIllFormed, 6,
       u"End tag 'r' at offset 6 does not match start tag 'a' at offset 3"},
      {u"<r>< a/></r>", XmlStatus::kIllFormed, 3, u"Incorrect tag name character at offset 3"},
      {u"<r></k></r>", XmlStatus::kIllFormed, 3, u"No start tag for end tag 'k' at offset 3"},
      {u"<r>", XmlStatus::kIllFormed, 0, u"Element 'r' at offset 0 not ended"},
      // The children of an element not ended become its siblings, which the document level names.
      {u"<r><a>", XmlStatus::kRootHasSibling, 3, u"Root element has sibling"},
  };
  for (const Case& c : cases) {
    CXmlReader reader;
    reader.SetText(std::u16string(c.text));
    const XmlParseResult result = reader.Parse();
    EXPECT_EQ(result.status, c.status) << Narrow(c.text);
    EXPECT_EQ(static_cast<bool>(result), c.status == XmlStatus::kOk) << Narrow(c.text);
    EXPECT_EQ(result.offset, c.offset) << Narrow(c.text);
    EXPECT_EQ(result.description, c.description) << Narrow(c.text);
    EXPECT_EQ(reader.Report(), c.description) << Narrow(c.text);  // the same words in the report
  }
}

TEST(XmlReaderParse, BrokenNodesGiveTheirErrors) {
  struct Case {
    std::u16string_view text;
    std::u16string_view error;
  };
  const Case cases[] = {
      {u"<r>< a/></r>", u"Incorrect tag name character at offset 3"},
      {u"<r><1/></r>", u"Incorrect tag name character at offset 3"},
      {u"<r><!x></r>", u"Incorrect ! tag at offset 3"},
      {u"<r><!-x></r>", u"Incorrect comment tag at offset 3"},
      {u"<r><![x></r>", u"Incorrect tag at offset 3"},
      {u"<r><a b=\"1></r>", u"Element tag at offset 3 unterminated"},
      {u"<r></r", u"Element end tag at offset 3 unterminated"},
      {u"<r><![CDATA[x</r>", u"CDATA Section at offset 3 unterminated"},
      {u"<r><?pi x</r>", u"Processing instruction at offset 3 unterminated"},
      {u"<r><!-- x</r>", u"Comment at offset 3 unterminated"},
      {u"<r><!DOCTYPE r [ <!ELEMENT r ANY> <k/></r>", u"Doctype at offset 3 unterminated"},
      {u"<r><!ELEMENT r \"ANY></r>", u"Doctype at offset 3 unterminated"},
      {u"<r><", u"tag at offset 3 unterminated"},
      {u"<r><!", u"tag at offset 3 unterminated"},
      {u"<r><!-", u"tag at offset 3 unterminated"},
      {u"<r><![", u"tag at offset 3 unterminated"},
  };
  for (const Case& c : cases) {
    CXmlReader reader;
    EXPECT_FALSE(ParseText(reader, c.text)) << Narrow(c.text);
    EXPECT_EQ(reader.Report(), c.error) << Narrow(c.text);
    ExpectConsistentTree(reader);
  }
  // The document after a broken node is still indexed.
  CXmlReader reader;
  EXPECT_FALSE(ParseText(reader, u"<r><!x><k>v</k></r>"));
  EXPECT_EQ(reader.ElementText(Find(reader, u"k")), u"v");
}

TEST(XmlReaderParse, MarkupOtherThanElementsIsSkipped) {
  CXmlReader reader;
  const std::u16string text =
      u"<?xml version=\"1.0\"?><!DOCTYPE r [ <!ELEMENT r ANY> <!-- it's > --> <!ATTLIST r a CDATA \">\"> ]>"
      u"<!-- <x> --><r><![CDATA[<y>]]><?pi <z>?><k/></r>";
  EXPECT_TRUE(ParseText(reader, text));
  EXPECT_EQ(reader.Count(), 3u);
  EXPECT_EQ(reader.ElementName(2), u"k");
}

TEST(XmlReaderText, ElementTextTakesTextAndCDataOnly) {
  struct Case {
    std::u16string_view text;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {u"<a>x &amp; y &#65;&#x42;&lt;</a>", u"x & y AB<"},
      {u"<a><![CDATA[<b>]]> text <!-- c --></a>", u"<b> text "},
      {u"<a><![CDATA[&amp;]]></a>", u"&amp;"},
      {u"<a>  \r\n </a>", u"  \r\n "},
      {u"<a> <!-- c --> </a>", u""},
      {u"<a>x<?pi?>y</a>", u"xy"},
      {u"<a>1 &lt; 2<!--c--></a>", u"1 < 2"},
      {u"<a>x>y<!--c--></a>", u"x>y"},
      {u"<a>text<b/>more</a>", u""},  // has a child element
      {u"<a/>", u""},
      {u"<a></a>", u""},
  };
  for (const Case& c : cases) {
    CXmlReader reader;
    ParseText(reader, c.text);
    EXPECT_EQ(reader.ElementText(1), c.expected) << Narrow(c.text);
  }
  CXmlReader reader;
  ParseText(reader, u"<a>x</a>");
  EXPECT_EQ(reader.ElementText(0), u"");
  EXPECT_EQ(reader.ElementText(99), u"");
}

TEST(XmlReaderText, AttributesByName) {
  CXmlReader reader;
  ParseText(reader, u"<r><key name=k1 vkcode=\"1B\"/><a b c=\"1\" b=\"2\" d='x &amp; y' e = \"sp\"/></r>");
  ASSERT_TRUE(reader.NextChild(u"key"));
  EXPECT_EQ(reader.ChildAttribute(u"name"), u"k1");
  EXPECT_EQ(reader.ChildAttribute(u"vkcode"), u"1B");
  EXPECT_EQ(reader.ChildAttribute(u"x"), u"");
  EXPECT_EQ(reader.ChildAttribute(u"VKCODE"), u"");  // case counts
  ASSERT_TRUE(reader.NextChild(u"a"));
  EXPECT_EQ(reader.ChildAttribute(u"b"), u"b");  // written without '=', repeated: the first wins
  EXPECT_EQ(reader.ChildAttribute(u"c"), u"1");
  EXPECT_EQ(reader.ChildAttribute(u"d"), u"x & y");
  EXPECT_EQ(reader.ChildAttribute(u"e"), u"sp");
  EXPECT_EQ(reader.ChildAttribute(u"c=anything"), u"1");  // the name ends at '='
  EXPECT_EQ(reader.ChildAttribute(u"a"), u"");            // the tag name is no attribute

  const auto attributes = reader.Attributes(reader.ChildPosition());
  ASSERT_EQ(attributes.size(), 5u);
  EXPECT_EQ(attributes[3].name, u"d");
  EXPECT_EQ(attributes[3].value, u"x &amp; y");

  ParseText(reader, u"<r><a b=1/></a></r>");
  EXPECT_EQ(reader.Attribute(2, u"b"), u"1/");
  EXPECT_EQ(reader.Attribute(0, u"b"), u"");
}

TEST(XmlReaderNavigation, CursorMovesAsDescribed) {
  CXmlReader reader;
  EXPECT_FALSE(reader.NextElement());  // no index before Parse
  EXPECT_FALSE(reader.NextChild());
  ASSERT_TRUE(ParseText(reader, u"<root><x/><key id=\"1\"/><key id=\"2\"><sub/></key></root>"));

  // With no main position NextChild first lands on the first top-level element, whatever its name.
  EXPECT_TRUE(reader.NextChild(u"key"));
  EXPECT_EQ(reader.MainPosition(), 1u);
  EXPECT_EQ(reader.ParentPosition(), 0u);
  EXPECT_EQ(reader.ChildAttribute(u"id"), u"1");
  EXPECT_EQ(reader.NodeKind(), kXmlElement);
  EXPECT_TRUE(reader.NextChild(u"key"));
  EXPECT_EQ(reader.ChildAttribute(u"id"), u"2");

  // A failed move changes nothing.
  const Index child = reader.ChildPosition();
  EXPECT_FALSE(reader.NextChild(u"key"));
  EXPECT_FALSE(reader.NextElement(u"missing"));
  EXPECT_EQ(reader.ChildPosition(), child);
  EXPECT_EQ(reader.MainPosition(), 1u);

  reader.EnterChild();
  EXPECT_EQ(reader.ParentPosition(), 1u);
  EXPECT_EQ(reader.MainPosition(), child);
  EXPECT_EQ(reader.ChildPosition(), 0u);
  EXPECT_EQ(reader.NodeKind(), kXmlElement);
  EXPECT_TRUE(reader.NextChild());
  EXPECT_EQ(reader.ElementName(reader.ChildPosition()), u"sub");

  // Entering a missing child leaves no main position; NextElement then starts at the parent's children.
  reader.Rewind();
  EXPECT_EQ(reader.NodeKind(), 0u);
  reader.EnterChild();  // main is 0: nothing happens
  EXPECT_EQ(reader.ParentPosition(), 0u);
  EXPECT_TRUE(reader.NextElement());
  reader.EnterChild();
  EXPECT_EQ(reader.ParentPosition(), 1u);
  EXPECT_EQ(reader.MainPosition(), 0u);
  EXPECT_EQ(reader.NodeKind(), 0u);
  reader.EnterChild();  // node kind is no longer element: nothing happens
  EXPECT_EQ(reader.ParentPosition(), 1u);
  EXPECT_TRUE(reader.NextElement());
  EXPECT_EQ(reader.ElementName(reader.MainPosition()), u"x");
  EXPECT_TRUE(reader.NextElement(u"key"));
  EXPECT_EQ(reader.Attribute(reader.MainPosition(), u"id"), u"1");
  EXPECT_EQ(reader.ChildAttribute(u"id"), u"");  // no child position
}

TEST(XmlReaderNavigation, NamesMatchAsTokens) {
  CXmlReader reader;
  ASSERT_TRUE(ParseText(reader, u"<r><keys/><key/><Key/></r>"));
  struct Case {
    std::u16string_view wanted;
    std::u16string_view found;
  };
  const Case cases[] = {
      {u"key", u"key"}, {u"key name", u"key"}, {u"key[1]", u"key"}, {u"key/x", u"key"},
      {u"Key", u"Key"}, {u"keys", u"keys"},    {u"ke", u""},        {u"keyx", u""},
  };
  for (const Case& c : cases) {
    reader.Rewind();
    const bool found = reader.NextChild(c.wanted);
    EXPECT_EQ(found, !c.found.empty()) << Narrow(c.wanted);
    if (found) {
      EXPECT_EQ(reader.ElementName(reader.ChildPosition()), c.found);
    }
  }
}

TEST(XmlReaderNavigation, NestedSectionsAreSearchedAsTheLanguageTableDoes) {
  CXmlReader reader;
  ASSERT_TRUE(ParseText(
      reader, u"<lang><config><str_a>A</str_a><config><str_b>B &amp; b</str_b></config></config></lang>"));
  const auto lookup = [&](std::u16string_view key) -> std::u16string {
    reader.Rewind();
    while (reader.NextChild(u"config")) {
      if (reader.MainPosition() != 0 && reader.NodeKind() == kXmlElement) reader.EnterChild();
      if (reader.NextChild(key)) return reader.ChildText();
    }
    return u"(none)";
  };
  EXPECT_EQ(lookup(u"str_a"), u"A");
  EXPECT_EQ(lookup(u"str_b"), u"B & b");
  EXPECT_EQ(lookup(u"str_c"), u"(none)");
}

TEST(XmlReaderNavigation, EmptyTextGivesNothing) {
  CXmlReader reader;
  EXPECT_FALSE(ParseText(reader, u""));
  EXPECT_EQ(reader.Count(), 1u);
  EXPECT_FALSE(reader.NextElement());
  EXPECT_FALSE(reader.NextChild(u"x"));
  EXPECT_EQ(reader.ChildText(), u"");
  EXPECT_EQ(reader.ElementText(1), u"");
}

TEST(XmlReaderNavigation, NewTextDropsTheOldIndex) {
  CXmlReader reader;
  ASSERT_TRUE(ParseText(reader, u"<r><k>long text here</k></r>"));
  reader.SetText(u"<r/>");
  EXPECT_EQ(reader.Count(), 0u);
  EXPECT_FALSE(reader.NextElement());
  EXPECT_EQ(reader.ElementText(2), u"");
}

TEST(XmlReaderIndex, GrowsByHalfInBlocksWithoutRenumbering) {
  XmlIndex index;
  index.Reset(8);
  EXPECT_EQ(index.Count(), 1u);
  EXPECT_EQ(index.Capacity(), 8u);
  std::vector<uint32_t> capacities;
  for (uint32_t i = 1; i < 200000; ++i) {
    uint32_t number = 0;
    ASSERT_TRUE(index.Append(number));
    ASSERT_EQ(number, i);
    index[number].start = i * 7;
    if (capacities.empty() || capacities.back() != index.Capacity()) capacities.push_back(index.Capacity());
  }
  EXPECT_EQ((std::vector<uint32_t>(capacities.begin(), capacities.begin() + 4)),
            (std::vector<uint32_t>{8, 12, 18, 27}));
  EXPECT_GE(index.Capacity(), 200000u);
  for (uint32_t i = 1; i < 200000; ++i) ASSERT_EQ(index[i].start, i * 7) << i;
  // Entries in full blocks keep their address as the index grows.
  const tagXmlElement* early = &index[100];
  uint32_t number = 0;
  for (int i = 0; i < 300000; ++i) index.Append(number);
  EXPECT_EQ(early, &index[100]);
}

TEST(XmlReaderIndex, DocumentsWithManyElements) {
  std::u16string text = u"<r>";
  const int kElements = 100000;  // the index passes 65,536 entries
  for (int i = 0; i < kElements; ++i) text += u"<k i=\"" + Widen(std::to_string(i)) + u"\">t</k>";
  text += u"</r>";
  CXmlReader reader;
  ASSERT_TRUE(ParseText(reader, text));
  EXPECT_EQ(reader.Count(), static_cast<uint32_t>(kElements + 2));
  EXPECT_EQ(reader.Attribute(70001, u"i"), u"69999");
  int seen = 0;
  while (reader.NextChild(u"k")) {
    ASSERT_EQ(reader.ChildAttribute(u"i"), Widen(std::to_string(seen))) << seen;
    ++seen;
  }
  EXPECT_EQ(seen, kElements);
}

TEST(XmlReaderIndex, TagLengthsBeyondTheirBitFields) {
  // A start tag longer than 22 bits can count, and an end tag longer than 10 bits.
  const std::u16string value(5'000'000, u'v');
  const std::u16string endTag = u"</a" + std::u16string(2000, u' ') + u">";
  CXmlReader reader;
  ASSERT_TRUE(
      ParseText(reader, u"<r><a b=\"" + value + u"\">text</a" + std::u16string(2000, u' ') + u"></r>"));
  EXPECT_EQ(reader.StartTagLength(2), value.size() + 8);
  EXPECT_EQ(reader.EndTagLength(2), endTag.size());
  EXPECT_EQ(reader.ElementText(2), u"text");
  EXPECT_EQ(reader.Attribute(2, u"b").size(), value.size());
}

TEST(XmlReaderParse, DeepBrokenNestingStaysConsistent) {
  // Thousands of open elements, stray end tags that match nothing and end tags that match deep down.
  std::u16string text;
  for (int i = 0; i < 3000; ++i) text += (i % 3 == 0) ? u"<a>" : u"<b>";
  for (int i = 0; i < 3000; ++i) text += u"</x>";
  text += u"</a><c/></a>";
  CXmlReader reader;
  EXPECT_FALSE(ParseText(reader, text));
  ExpectConsistentTree(reader);
  // Everything left open at the end moves up to the top level.
  EXPECT_EQ(reader.Report(), u"Root element has sibling");
}

}  // namespace
}  // namespace j6
