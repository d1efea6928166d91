#include "text/language_strings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/process/executable_dir.h"
#include "tests/support/scratch_dir.h"
#include "text/utf16.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;

constexpr size_t kKeyCount = CLanguageStrings::kSlotCount;

LangKey KeyAt(size_t i) {
  return static_cast<LangKey>(i);
}

std::string Name(LangKey key) {
  return Utf16ToUtf8(CLanguageStrings::KeyName(key));
}

// A distinct text per key, so a text landing in the wrong slot shows.
std::string SampleText(LangKey key) {
  return "text of " + Name(key);
}

std::string Element(LangKey key, const std::string& text) {
  return "<" + Name(key) + ">" + text + "</" + Name(key) + ">";
}

std::string AllKeys() {
  std::string xml;
  for (size_t i = 0; i < kKeyCount; ++i) xml += Element(KeyAt(i), SampleText(KeyAt(i))) + "\n";
  return xml;
}

class LanguageStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testing::ScratchDir("language");
    ASSERT_FALSE(m_dir.empty());
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string Write(const std::string& bytes, const std::string& name = "language.xml") {
    const std::string path = (m_dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path m_dir;
};

void ExpectAllEmpty(const CLanguageStrings& table) {
  for (size_t i = 0; i < kKeyCount; ++i) EXPECT_TRUE(table.Text(KeyAt(i)).empty()) << Name(KeyAt(i));
}

TEST(LanguageKeys, LoadOrderCoversTheSlotsOfEachProgram) {
  const auto config = CLanguageStrings::LoadOrder(LanguageApp::kConfig);
  const auto service = CLanguageStrings::LoadOrder(LanguageApp::kService);
  EXPECT_EQ(config.size(), 94u);
  EXPECT_EQ(service.size(), 93u);
  EXPECT_EQ(std::set<LangKey>(config.begin(), config.end()).size(), 93u);
  const std::set<LangKey> serviceKeys(service.begin(), service.end());
  EXPECT_EQ(serviceKeys.size(), 92u);
  EXPECT_EQ(serviceKeys.count(LangKey::str_Apply), 0u);
  for (auto order : {config, service}) {
    EXPECT_EQ(order.front(), LangKey::str_title);
    EXPECT_EQ(order.back(), LangKey::str_update_msg);
    EXPECT_EQ(std::count(order.begin(), order.end(), LangKey::str_new), 2);
  }
  // Names are the file's element names, letter case included.
  EXPECT_EQ(CLanguageStrings::KeyName(LangKey::str_OK), u"str_OK");
  EXPECT_EQ(CLanguageStrings::KeyName(LangKey::str_forword), u"str_forword");
  std::set<std::u16string_view> names;
  for (size_t i = 0; i < kKeyCount; ++i) names.insert(CLanguageStrings::KeyName(KeyAt(i)));
  EXPECT_EQ(names.size(), kKeyCount);
}

TEST_F(LanguageStringsTest, EveryKeyLandsInItsOwnSlot) {
  // Reversed order, foreign elements and a comment in between: none of them matter.
  std::string body = "<note>not a key</note><!-- texts -->";
  for (size_t i = kKeyCount; i-- > 0;) body += Element(KeyAt(i), SampleText(KeyAt(i))) + "<other/>";
  const std::string path = Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language><config>" + body +
                                 "</config></language>\n");
  CLanguageStrings config;
  ASSERT_TRUE(config.Load(path, LanguageApp::kConfig));
  for (size_t i = 0; i < kKeyCount; ++i)
    EXPECT_EQ(Utf16ToUtf8(config.Text(KeyAt(i))), SampleText(KeyAt(i))) << Name(KeyAt(i));

  CLanguageStrings service;
  ASSERT_TRUE(service.Load(path, LanguageApp::kService));
  for (size_t i = 0; i < kKeyCount; ++i) {
    const LangKey key = KeyAt(i);
    EXPECT_EQ(Utf16ToUtf8(service.Text(key)), key == LangKey::str_Apply ? "" : SampleText(key)) << Name(key);
  }
}

TEST_F(LanguageStringsTest, MissingOrEmptyFileLeavesEverySlotEmpty) {
  CLanguageStrings table;
  EXPECT_FALSE(table.Load((m_dir / "absent.xml").string(), LanguageApp::kConfig));
  ExpectAllEmpty(table);

  EXPECT_TRUE(table.Load(Write(""), LanguageApp::kConfig));
  ExpectAllEmpty(table);
}

TEST_F(LanguageStringsTest, LoadingAgainForgetsTheEarlierFile) {
  CLanguageStrings table;
  ASSERT_TRUE(table.Load(Write("<l><config>" + AllKeys() + "</config></l>"), LanguageApp::kConfig));
  ASSERT_FALSE(table.Text(LangKey::str_title).empty());
  EXPECT_FALSE(table.Load((m_dir / "absent.xml").string(), LanguageApp::kConfig));
  ExpectAllEmpty(table);
  EXPECT_TRUE(table.LookupString(u"config", u"str_title").empty());
}

// Documents whose shape decides which texts are found; each case names the keys it expects filled.
TEST_F(LanguageStringsTest, OnlyTheFirstConfigUnderTheRootAndConfigsNestedInItCount) {
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::pair<LangKey, std::string>> expected;  // every other slot must be empty
  };
  const Case cases[] = {
      {"root named config holds the keys directly", "<config>" + AllKeys() + "</config>", {}},
      {"two config elements: the second is never searched",
       "<r><config><str_OK>first OK</str_OK></config><config><str_OK>second OK</str_OK>"
       "<str_title>only in second</str_title></config></r>",
       {{LangKey::str_OK, "first OK"}}},
      {"a config nested in the first is searched for what the first lacks",
       "<r><config><str_title>outer</str_title><config><str_title>inner</str_title>"
       "<str_exit>inner exit</str_exit><config><str_tip>deepest</str_tip></config></config></config></r>",
       {{LangKey::str_title, "outer"}, {LangKey::str_exit, "inner exit"}, {LangKey::str_tip, "deepest"}}},
      {"keys outside any config are not texts",
       "<r><str_title>stray</str_title><group><config><str_msg4>too deep</str_msg4></config></group>"
       "<config><str_msg5>found</str_msg5></config></r>",
       {{LangKey::str_msg5, "found"}}},
      {"a key given twice yields its first occurrence",
       "<r><config><str_cut>one</str_cut><str_cut>two</str_cut></config></r>",
       {{LangKey::str_cut, "one"}}},
      {"letter case of the key is significant",
       "<r><config><str_ok>lower</str_ok><STR_CANCEL>upper</STR_CANCEL><str_Cancel>right</str_Cancel>"
       "</config></r>",
       {{LangKey::str_Cancel, "right"}}},
      {"texts are decoded as the reader gives them",
       "<r><config><str_copy>a &amp; b</str_copy><str_cut>&#x4E2D;&#65;</str_cut>"
       "<str_past><![CDATA[<raw> & ]]></str_past><str_all><b>child</b>text</str_all>"
       "<str_find>  spaced\n </str_find><str_save/></config></r>",
       {{LangKey::str_copy, "a & b"},
        {LangKey::str_cut,
         "\xE4\xB8\xAD"
         "A"},
        {LangKey::str_past, "<raw> & "},
        {LangKey::str_find, "  spaced\n "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLanguageStrings table;
    ASSERT_TRUE(table.Load(Write(c.xml), LanguageApp::kConfig));
    for (size_t i = 0; i < kKeyCount; ++i) {
      const LangKey key = KeyAt(i);
      std::string want;
      for (const auto& [k, text] : c.expected)
        if (k == key) want = text;
      EXPECT_EQ(Utf16ToUtf8(table.Text(key)), want) << Name(key);
    }
  }
}

TEST_F(LanguageStringsTest, Utf16WithMarkAndUtf8WithoutMarkGiveTheSameTexts) {
  std::string body;
  for (size_t i = 0; i < kKeyCount; ++i) {
    const LangKey key = KeyAt(i);
    // One text reaches beyond ASCII and the basic plane, so a wrong conversion shows.
    body += Element(
        key, key == LangKey::str_title ? "Tastatur \xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80" : SampleText(key));
  }
  const std::string xml = "<language>\n<config>" + body + "</config>\n</language>\n";
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : Utf8ToUtf16(xml)) {
    utf16.push_back(static_cast<char>(unit & 0xFF));
    utf16.push_back(static_cast<char>(unit >> 8));
  }
  CLanguageStrings fromUtf8;
  ASSERT_TRUE(fromUtf8.Load(Write(xml, "utf8.xml"), LanguageApp::kService));
  CLanguageStrings fromUtf16;
  ASSERT_TRUE(fromUtf16.Load(Write(utf16, "utf16.xml"), LanguageApp::kService));

  EXPECT_EQ(fromUtf8.Text(LangKey::str_title), u"Tastatur \u00FC \u20AC \U0001F600");
  for (size_t i = 0; i < kKeyCount; ++i) EXPECT_EQ(fromUtf16.Text(KeyAt(i)), fromUtf8.Text(KeyAt(i)));
  EXPECT_EQ(Utf16ToUtf8(fromUtf16.Text(LangKey::str_update_msg)), SampleText(LangKey::str_update_msg));
}

TEST_F(LanguageStringsTest, SyntaxErrorAfterTheLastKeyKeepsEveryKeyBeforeIt) {
  const std::string tails[] = {
      "</config></language><unclosed",              // the text ends inside a tag
      "<broken></config></language>",               // an element never ended
      "</config></language></extra>",               // an end tag without start tag
      "</config></language><second-root/>",         // a sibling of the root
      "<a><b></a></config></language>",             // end tag that does not match
      "</config></language><!- not a comment -->",  // a broken declaration
  };
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail);
    CLanguageStrings table;
    ASSERT_TRUE(table.Load(Write("<language><config>" + AllKeys() + tail), LanguageApp::kConfig));
    for (size_t i = 0; i < kKeyCount; ++i)
      EXPECT_EQ(Utf16ToUtf8(table.Text(KeyAt(i))), SampleText(KeyAt(i))) << Name(KeyAt(i));
  }
}

TEST_F(LanguageStringsTest, FileCutOffInsideTheRootLosesItsTexts) {
  // The reader closes an element that never ends by moving its children up to its own level, so `config`
  // then stands beside the root instead of in it and is no longer found. This is the reader's documented
  // repair, kept as it is; the test makes any change to it a deliberate one.
  for (const std::string& tail : {std::string("</config>"), std::string("<str_x")}) {
    SCOPED_TRACE(tail);
    CLanguageStrings table;
    ASSERT_TRUE(table.Load(Write("<language><config>" + AllKeys() + tail), LanguageApp::kConfig));
    ExpectAllEmpty(table);
  }
}

TEST_F(LanguageStringsTest, ProcessTableLoadsFromTheGivenExecutableDirectory) {
  Write("<l><config><str_title>from the directory</str_title></config></l>");
  EXPECT_EQ(LanguageFilePath(m_dir.string()), (m_dir / "language.xml").string());
  EXPECT_EQ(LanguageFilePath(m_dir.string() + "/"), (m_dir / "language.xml").string());

  ASSERT_EQ(LoadLanguageStrings(LanguageApp::kConfig, m_dir.string() + "/").fault, "");
  EXPECT_EQ(LangText(LangKey::str_title), u"from the directory");
  EXPECT_EQ(&LanguageStrings(), &LanguageStrings());

  // Without a known directory nothing is read from the working directory.
  EXPECT_EQ(LoadLanguageStrings(LanguageApp::kConfig, "").count, 0);
}

TEST_F(LanguageStringsTest, TheProcessTableNamesTheFileAndItsFault) {
  const std::string path = LanguageFilePath(m_dir.string());
  DataFileLoad load = LoadLanguageStrings(LanguageApp::kConfig, m_dir.string());
  EXPECT_EQ(load.count, 0);
  EXPECT_EQ(load.fault, path + ": cannot be read (No such file or directory)");

  // A broken file still gives the texts it holds.
  const std::string broken =
      "<l><config><str_title>kept</str_title><str_restore>Restore</str_restore><!x></config></l>";
  const std::string at = std::to_string(broken.find("<!x>"));
  Write(broken);
  load = LoadLanguageStrings(LanguageApp::kConfig, m_dir.string());
  EXPECT_EQ(load.count, 2);
  EXPECT_EQ(load.fault, path + ": not well formed at offset " + at + ": Incorrect ! tag at offset " + at);
  EXPECT_EQ(LangText(LangKey::str_title), u"kept");
}

TEST(ExecutableDirectory, IsTheFolderOfTheRunningProgram) {
  const std::string dir = ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(fs::exists(dir + "language_strings_test"));
  if (const char* binDir = std::getenv("J6_BIN_DIR")) {
    EXPECT_EQ(fs::canonical(dir), fs::canonical(binDir));
  }
}

}  // namespace
}  // namespace j6
