#include "core/key_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/key_assign_table.h"
#include "settings_test_support.h"
#include "tests/support/doubles/recording_message_box.h"
#include "tests/support/scratch_dir.h"
#include "text/utf16.h"

namespace j6 {
namespace {

class KeyLayoutTest : public ::testing::Test {
 protected:
  // Writes ButtonPos.xml into a fresh directory and loads it into m_layout.
  int Load(const std::string& xml) {
    WriteFile(xml);
    return LoadKeyLayout(m_layout, m_dir).count;
  }
  void WriteFile(const std::string& bytes) {
    std::ofstream(KeyLayoutFilePath(m_dir), std::ios::binary) << bytes;
  }

  std::string m_dir = testing::ScratchDir("layout");
  KeyLayout m_layout{};
};

std::string Key(const std::string& attributes) {
  return "  <key " + attributes + "/>\n";
}

// n keys with codes 0x10, 0x11, ... and rectangles in a row.
std::string Keys(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "name=\"k%d\" vkcode=\"%X\" buttontip=\"Key %d\" CRect=\"%d,10,%d,30\" kstatus=\"1\"", i,
                  0x10 + i, i, i * 8, i * 8 + 7);
    keys += Key(line);
  }
  return keys;
}

TEST_F(KeyLayoutTest, ReadsAll92KeysWhateverTheRootIsNamed) {
  ASSERT_EQ(Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Anything>\n" + Keys(92) + "</Anything>\n"),
            92);
  EXPECT_EQ(m_layout[0], (tagButtonPos{u"k0", 0x10, u"Key 0", {0, 10, 7, 30}, 1}));
  EXPECT_EQ(m_layout[91], (tagButtonPos{u"k91", 0x10 + 91, u"Key 91", {728, 10, 735, 30}, 1}));
}

TEST_F(KeyLayoutTest, OnlyDirectKeyChildrenCountAndSurplusKeysAreIgnored) {
  const std::string xml = "<layout>\n" + Key("vkcode=\"A0\"") + "  <group><key vkcode=\"A1\"/></group>\n" +
                          "  <keys vkcode=\"A2\"/>\n" + "  <Key vkcode=\"A3\"/>\n" + Keys(93) + "</layout>";
  ASSERT_EQ(Load(xml), 92);
  EXPECT_EQ(m_layout[0].code, 0xA0);
  EXPECT_EQ(m_layout[1].code, 0x10);
  EXPECT_EQ(m_layout[91].code, 0x10 + 90);  // the 93rd key of the file found no room
}

TEST_F(KeyLayoutTest, FewerThan92KeysLeaveTheOtherRecordsEmpty) {
  ASSERT_EQ(Load("<r>" + Keys(90) + "</r>"), 90);
  EXPECT_EQ(m_layout[89].code, 0x10 + 89);
  EXPECT_EQ(m_layout[90], tagButtonPos{});
  EXPECT_EQ(m_layout[91], tagButtonPos{});
}

TEST_F(KeyLayoutTest, AttributesConvertAsTheFileFormatSays) {
  struct Case {
    const char* attributes;
    tagButtonPos expected;
  };
  const Case cases[] = {
      {"name='Esc' vkcode='1B' buttontip='Escape' CRect='12,140,48,176' kstatus='1'",
       {u"Esc", 27, u"Escape", {12, 140, 48, 176}, 1}},
      {"vkcode='1b'", {u"", 27, u"", {}, 0}},
      {"vkcode='0x1B'", {u"", 27, u"", {}, 0}},
      {"vkcode='  0X1b'", {u"", 27, u"", {}, 0}},
      {"vkcode='1C1'", {u"", 0xC1, u"", {}, 0}},  // low 8 bits: the reserved mode key
      {"vkcode='C4 trailing'", {u"", 0xC4, u"", {}, 0}},
      {"vkcode='zz'", {}},
      {"vkcode=''", {}},
      {"kstatus='01'", {u"", 0, u"", {}, 1}},
      {"kstatus='2'", {}},
      {"kstatus='1x'", {u"", 0, u"", {}, 1}},
      {"kstatus='yes'", {}},
      {"CRect='1,2,3'", {}},  // fewer than three commas: no rectangle
      {"CRect='1, 2 ,x,4px'", {u"", 0, u"", {1, 2, 0, 4}, 0}},
      {"CRect='-5,+6,7,8,9'", {u"", 0, u"", {-5, 6, 7, 8}, 0}},  // the last piece takes the rest
      {"CRect='99999999999,0,0,-99999999999'", {u"", 0, u"", {2147483647, 0, 0, -2147483647 - 1}, 0}},
      {"name='A &amp; B' buttontip='&#x41;'", {u"A & B", 0, u"A", {}, 0}},
  };
  for (const Case& c : cases) {
    m_layout = {};
    ASSERT_EQ(Load("<r><key " + std::string(c.attributes) + "/></r>"), 1) << c.attributes;
    EXPECT_EQ(m_layout[0], c.expected) << c.attributes;
  }
}

TEST_F(KeyLayoutTest, AMissingOrMalformedFileFillsNothing) {
  const tagButtonPos untouched{u"before", 0x42, u"tip", {1, 2, 3, 4}, 1};
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file at all
    std::string fault;  // after the file's path
  };
  const std::string at = std::to_string(3 + Keys(3).size());  // where the text after the three keys starts
  const Case cases[] = {
      {"missing file", "", ": cannot be read (No such file or directory)"},
      {"syntax error after the keys", "<r>" + Keys(3) + "<key vkcode='10'></r>",
       ": not well formed at offset " + std::to_string(std::stoi(at) + 17) + ": End tag 'r' at offset " +
           std::to_string(std::stoi(at) + 17) + " does not match start tag 'key' at offset " + at},
      {"end tag without start", "<r>" + Keys(3) + "</x></r>",
       ": not well formed at offset " + at + ": No start tag for end tag 'x' at offset " + at},
      {"two root elements", "<r>" + Keys(3) + "</r><r2/>",
       ": not well formed at offset " + std::to_string(std::stoi(at) + 4) + ": Root element has sibling"},
      {"no element at all", "just text", ": not well formed at offset 0: No root element"},
  };
  for (const Case& c : cases) {
    m_dir = testing::ScratchDir("layout");
    m_layout = {};
    m_layout[0] = untouched;
    if (!c.bytes.empty()) WriteFile(c.bytes);
    const DataFileLoad load = LoadKeyLayout(m_layout, m_dir);
    EXPECT_EQ(load.count, 0) << c.what;
    EXPECT_EQ(load.fault, KeyLayoutFilePath(m_dir) + c.fault) << c.what;
    EXPECT_EQ(m_layout[0], untouched) << c.what;
    EXPECT_EQ(m_layout[1], tagButtonPos{}) << c.what;
  }
}

TEST_F(KeyLayoutTest, AUtf16FileWithMarkReadsLikeUtf8) {
  const std::u16string text = u"<r><key name='\u00c4' vkcode='41' CRect='1,2,3,4'/></r>";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  WriteFile(bytes);
  const DataFileLoad load = LoadKeyLayout(m_layout, m_dir);
  ASSERT_EQ(load.count, 1);
  // Whole, but short of keys: said as such.
  EXPECT_EQ(load.fault, KeyLayoutFilePath(m_dir) + ": holds 1 keys where 92 are expected");
  EXPECT_EQ(m_layout[0], (tagButtonPos{u"\u00c4", 0x41, u"", {1, 2, 3, 4}, 0}));
}

TEST(KeyLayoutPath, IsButtonPosXmlInTheExecutableDirectory) {
  EXPECT_EQ(KeyLayoutFilePath("/opt/j6/bin/"), "/opt/j6/bin/ButtonPos.xml");
  EXPECT_EQ(KeyLayoutFilePath("/opt/j6/bin"), "/opt/j6/bin/ButtonPos.xml");
  KeyLayout layout{};
  EXPECT_EQ(LoadKeyLayout(layout, "").count, 0);  // an unknown directory never means the working directory
}

TEST(ShippedKeyLayout, GivesATableOf92DistinctKeys) {
  const char* source = std::getenv("J6_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  KeyLayout layout{};
  ASSERT_EQ(LoadKeyLayoutFile(std::string(source) + "/data/ButtonPos.xml", layout).count, 92);
  RecordingMessageBox box;
  CKeyAssignTable table(box);
  KeySettingBytes bytes{};
  table.BuildDefaults(layout, bytes);
  EXPECT_EQ(table.Count(), 92u);
  EXPECT_FALSE(table.Entries().contains(0));
  EXPECT_TRUE(table.Store(CKeyAssignTable::StoreForm::kRegistry, bytes));
  EXPECT_TRUE(box.shown.empty());
}

}  // namespace
}  // namespace j6
