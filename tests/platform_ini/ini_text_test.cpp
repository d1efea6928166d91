#include "platform/ini/ini_text.h"

#include <gtest/gtest.h>

namespace j6 {
namespace {

TEST(IniText, FindsValuesAsThePrivateProfileCallsDo) {
  const std::string text =
      "\xEF\xBB\xBF"
      "orphan=before any section\r\n"
      "[Other]\r\n"
      "Profile1=wrong section\r\n"
      "  [ profiles ]  \r\n"
      "; a comment line\r\n"
      "  PROFILE1 =  /opt/j6/Profile/Profile 1.pro  \r\n"
      "profile1=second, never seen\r\n"
      "Profile2=\"  quoted  \"\r\n"
      "Profile3='x'\r\n"
      "Profile4=a=b\r\n"
      "Profile5=\r\n"
      "Profile6=\xC3\xA9t\xC3\xA9\r\n"
      "[Profiles]\n"
      "Profile7=from the repeated section";
  struct Case {
    std::u16string section;
    std::u16string key;
    std::optional<std::u16string> expected;
  };
  const Case cases[] = {
      {u"Profiles", u"Profile1", u"/opt/j6/Profile/Profile 1.pro"},
      {u"PROFILES", u"profile1", u"/opt/j6/Profile/Profile 1.pro"},
      {u"Profiles", u"Profile2", u"  quoted  "},
      {u"Profiles", u"Profile3", u"x"},
      {u"Profiles", u"Profile4", u"a=b"},
      {u"Profiles", u"Profile5", u""},
      {u"Profiles", u"Profile6", u"\u00e9t\u00e9"},
      {u"Profiles", u"Profile7", u"from the repeated section"},
      {u"Profiles", u"Profile8", std::nullopt},
      {u"Profiles", u"orphan", std::nullopt},
      {u"Missing", u"Profile1", std::nullopt},
      {u"Other", u"profile1", u"wrong section"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindIniValue(text, c.section, c.key), c.expected)
        << std::string(c.section.begin(), c.section.end()) << "/" << std::string(c.key.begin(), c.key.end());
  }
}

TEST(IniText, ReplacingAValueKeepsEveryOtherByte) {
  std::string text = "; keep me \xFF\r\n[Profiles]\r\nprofile1 = old value\r\nProfile2=two\r\n";
  ASSERT_TRUE(SetIniValue(text, u"PROFILES", u"Profile1", u"/new/path.pro"));
  EXPECT_EQ(text, "; keep me \xFF\r\n[Profiles]\r\nprofile1 =/new/path.pro\r\nProfile2=two\r\n");
}

TEST(IniText, NewKeysJoinTheirSectionAndNewSectionsGoAtTheEnd) {
  std::string text = "[Profiles]\nProfile1=a\n\n[Other]\nx=1";
  ASSERT_TRUE(SetIniValue(text, u"Profiles", u"Profile2", u"b"));
  EXPECT_EQ(text, "[Profiles]\nProfile1=a\nProfile2=b\n\n[Other]\nx=1");
  ASSERT_TRUE(SetIniValue(text, u"Other", u"y", u"2"));
  EXPECT_EQ(text, "[Profiles]\nProfile1=a\nProfile2=b\n\n[Other]\nx=1\ny=2\n");
  ASSERT_TRUE(SetIniValue(text, u"New", u"k", u"v"));
  EXPECT_EQ(text, "[Profiles]\nProfile1=a\nProfile2=b\n\n[Other]\nx=1\ny=2\n[New]\nk=v\n");

  std::string empty;
  ASSERT_TRUE(SetIniValue(empty, u"Profiles", u"Profile1", u"p"));
  EXPECT_EQ(empty, "[Profiles]\nProfile1=p\n");

  std::string windows = "[A]\r\nk=1\r\n";
  ASSERT_TRUE(SetIniValue(windows, u"B", u"k", u"2"));
  EXPECT_EQ(windows, "[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
}

TEST(IniText, EveryStorableValueReadsBackUnchanged) {
  const std::u16string values[] = {
      u"",      u"  leading and trailing  ", u"\"quoted\"", u"'single'",        u"\"",
      u"a=b=c", u"\u00e9\u4e2d\U0001F600",   u"\t",         u"[not a section]", std::u16string(100000, u'x'),
  };
  for (const std::u16string& value : values) {
    std::string text = "[Profiles]\nProfile1=old\nProfile2=keep\n";
    ASSERT_TRUE(SetIniValue(text, u"Profiles", u"Profile1", value));
    EXPECT_EQ(FindIniValue(text, u"Profiles", u"Profile1"), value);
    EXPECT_EQ(FindIniValue(text, u"Profiles", u"Profile2"), u"keep");
    std::string fresh;
    ASSERT_TRUE(SetIniValue(fresh, u"Profiles", u"Profile1", value));
    EXPECT_EQ(FindIniValue(fresh, u"Profiles", u"Profile1"), value);
  }
}

TEST(IniText, RefusesWhatCouldNotBeReadBack) {
  struct Case {
    std::u16string section;
    std::u16string key;
    std::u16string value;
  };
  const Case cases[] = {
      {u"Profiles", u"Profile1", u"line\nbreak"},
      {u"Profiles", u"Profile1", u"cr\r"},
      {u"Profiles", u"Profile1", {u"n\0l", 3}},
      {u"Profiles", u"", u"v"},
      {u"Profiles", u"a=b", u"v"},
      {u"Profiles", u" key", u"v"},
      {u"Profiles", u"[key", u"v"},
      {u"Pro]files", u"k", u"v"},
      {u"Pro\nfiles", u"k", u"v"},
      {u" Profiles", u"k", u"v"},
  };
  for (const Case& c : cases) {
    std::string text = "[Profiles]\nProfile1=old\n";
    EXPECT_FALSE(SetIniValue(text, c.section, c.key, c.value));
    EXPECT_EQ(text, "[Profiles]\nProfile1=old\n");
  }
}

}  // namespace
}  // namespace j6
