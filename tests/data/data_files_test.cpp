// The shipped data files, read from beside the test executable exactly where the programs read them.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/device_tables.h"
#include "platform/process/executable_dir.h"
#include "text/language_strings.h"
#include "text/utf16.h"
#include "text/xml_reader.h"

namespace j6 {
namespace {

struct Rect {
  int left, top, right, bottom;
  bool Intersects(const Rect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

struct LayoutKey {
  std::string name;
  std::string tip;
  uint32_t code = 0;
  Rect rect{};
  std::string kstatus;
};

// The keyboard picture at the top of the main window; the window's own texts start at y 386.
constexpr Rect kPicture{0, 0, 750, 380};
// Main-window controls drawn over the picture: help, minimise and close buttons, and the forum link,
// which is sized to its text from 639,58.
constexpr Rect kWindowControls[] = {
    {651, 35, 671, 54}, {677, 35, 697, 54}, {707, 35, 725, 54}, {639, 58, 750, 80}};

std::string DataPath(const std::string& name) {
  return ExecutableDir() + name;
}

// Strict forms: the shipped file is generated, so anything but plain numbers is a fault here.
std::optional<uint32_t> ParseHex(const std::string& text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<Rect> ParseRect(const std::string& text) {
  int values[4];
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p == end || *p != ',') return std::nullopt;
      ++p;
    }
    const auto [next, ec] = std::from_chars(p, end, values[i]);
    if (ec != std::errc()) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  return Rect{values[0], values[1], values[2], values[3]};
}

std::vector<LayoutKey> ReadLayout(CXmlReader& reader) {
  std::vector<LayoutKey> keys;
  reader.Rewind();
  if (!reader.NextElement()) return keys;
  while (reader.NextChild(u"key")) {
    LayoutKey key;
    key.name = Utf16ToUtf8(reader.ChildAttribute(u"name"));
    key.tip = Utf16ToUtf8(reader.ChildAttribute(u"buttontip"));
    key.kstatus = Utf16ToUtf8(reader.ChildAttribute(u"kstatus"));
    const std::string code = Utf16ToUtf8(reader.ChildAttribute(u"vkcode"));
    const std::string rect = Utf16ToUtf8(reader.ChildAttribute(u"CRect"));
    const auto parsedCode = ParseHex(code);
    const auto parsedRect = ParseRect(rect);
    EXPECT_TRUE(parsedCode && *parsedCode <= 0xFF) << key.name << " vkcode \"" << code << "\"";
    EXPECT_TRUE(parsedRect) << key.name << " CRect \"" << rect << "\"";
    key.code = parsedCode.value_or(0);
    key.rect = parsedRect.value_or(Rect{});
    keys.push_back(key);
  }
  return keys;
}

class ButtonPosFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_reader.Load(DataPath("ButtonPos.xml"))) << Utf16ToUtf8(m_reader.Report());
    ASSERT_TRUE(m_reader.Parse()) << Utf16ToUtf8(m_reader.Report());
    m_keys = ReadLayout(m_reader);
  }

  CXmlReader m_reader;
  std::vector<LayoutKey> m_keys;
};

TEST_F(ButtonPosFile, HoldsNinetyTwoDistinctKeysEachOnItsOwnMatrixPosition) {
  ASSERT_EQ(m_keys.size(), 92u);
  std::map<uint32_t, std::string> codes;
  std::map<int, std::string> positions;
  for (const auto& key : m_keys) {
    SCOPED_TRACE(key.name);
    EXPECT_FALSE(key.name.empty());
    EXPECT_FALSE(key.tip.empty());
    EXPECT_TRUE(key.kstatus == "0" || key.kstatus == "1") << key.kstatus;
    EXPECT_NE(key.code, 0u);
    EXPECT_TRUE(codes.emplace(key.code, key.name).second) << "code repeated: " << codes[key.code];
    const auto position = PositionOfKey(key.code);
    ASSERT_TRUE(position.has_value());
    // Two keys on one position would make the second assignment overwrite the first on the keyboard.
    EXPECT_TRUE(positions.emplace(*position, key.name).second) << "position of " << positions[*position];
  }
}

TEST_F(ButtonPosFile, HoldsTheKeyboardsOwnKeysAndSideSpecificModifiers) {
  std::set<uint32_t> codes;
  for (const auto& key : m_keys) codes.insert(key.code);
  const uint32_t required[] = {
      0xC1, 0xC2, 0xC3, 0xC4, 0xDA,              // mode key, S-, S+, Windows-key lock, keypad Enter
      0xAD, 0xAE, 0xAF, 0xB5,                    // mute, volume down and up, media player
      0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x5B,  // shift, ctrl, alt of both sides, left Windows key
      0x0D, 0x1B, 0x20, 0x41, 0x5A, 0x30, 0x39,  // a sample of the ordinary keys
  };
  for (uint32_t code : required) EXPECT_EQ(codes.count(code), 1u) << std::hex << code;
  // The hook reports modifiers by side only, so the side-less codes would never match a key.
  for (uint32_t sideless : {0x10u, 0x11u, 0x12u})
    EXPECT_EQ(codes.count(sideless), 0u) << std::hex << sideless;
}

TEST_F(ButtonPosFile, RectanglesAreDisjointAndInsideThePicture) {
  for (size_t i = 0; i < m_keys.size(); ++i) {
    const Rect& r = m_keys[i].rect;
    SCOPED_TRACE(m_keys[i].name);
    EXPECT_LT(r.left, r.right);
    EXPECT_LT(r.top, r.bottom);
    EXPECT_GE(r.left, kPicture.left);
    EXPECT_GE(r.top, kPicture.top);
    EXPECT_LE(r.right, kPicture.right);
    EXPECT_LE(r.bottom, kPicture.bottom);
    for (const Rect& control : kWindowControls) EXPECT_FALSE(r.Intersects(control));
    for (size_t j = i + 1; j < m_keys.size(); ++j)
      EXPECT_FALSE(r.Intersects(m_keys[j].rect)) << "overlaps " << m_keys[j].name;
  }
}

TEST(LanguageFile, IsWellFormedUtf8) {
  std::ifstream in(DataPath("language.xml"), std::ios::binary);
  ASSERT_TRUE(in);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(Utf8ToUtf16(bytes).find(u'\uFFFD'), std::u16string::npos);

  CXmlReader reader;
  ASSERT_TRUE(reader.Load(DataPath("language.xml")));
  EXPECT_TRUE(reader.Parse()) << Utf16ToUtf8(reader.Report());
}

TEST(LanguageFile, GivesATextForEveryKeyEitherProgramLooksUp) {
  for (LanguageApp app : {LanguageApp::kConfig, LanguageApp::kService}) {
    CLanguageStrings table;
    ASSERT_TRUE(table.Load(DataPath("language.xml"), app));
    for (LangKey key : CLanguageStrings::LoadOrder(app)) {
      const std::u16string& text = table.Text(key);
      const std::string name = Utf16ToUtf8(CLanguageStrings::KeyName(key));
      ASSERT_FALSE(text.empty()) << name;
      // Layout whitespace inside an element would show in captions.
      EXPECT_EQ(text.find_first_of(u"\r\n\t"), std::u16string::npos) << name;
      EXPECT_TRUE(text.front() != u' ' && text.back() != u' ') << name;
    }
  }
}

}  // namespace
}  // namespace j6
