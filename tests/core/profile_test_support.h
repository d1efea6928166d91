// A sandbox executable directory and a 92-key layout whose file order differs from code order, for the
// profile tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/key_assign_table.h"
#include "core/key_layout.h"
#include "core/profile_store.h"
#include "core/settings_store.h"
#include "platform/ini/private_profile.h"
#include "platform/message_box.h"
#include "tests/support/doubles/recording_message_box.h"
#include "text/utf16.h"

namespace j6::testing {

namespace fs = std::filesystem;

// Key i of the layout has code 200 - i: layout order is descending, code order ascending.
inline KeyLayout DescendingLayout() {
  KeyLayout layout;
  for (int i = 0; i < kKeyCount; ++i) layout[i].code = static_cast<uint8_t>(200 - i);
  return layout;
}

inline std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void PutFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::u16string U16(const fs::path& path) {
  return Utf8ToUtf16(path.string());
}

class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest()
      : m_root(fs::path(std::getenv("J6_TEST_SANDBOX")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name()),
        m_exe(m_root / "bin"),
        m_layout(DescendingLayout()),
        m_keyTable(m_tableBox),
        m_store(ProfilePaths(m_exe.string(), u"Profile"), m_layout, &m_fileBox) {
    fs::remove_all(m_root);
    fs::create_directories(m_exe);
  }

  fs::path ProfileDir() const { return m_exe / "Profile"; }
  fs::path DefaultFile(int slot) const {
    return ProfileDir() / ("Profile " + std::to_string(slot + 1) + ".pro");
  }
  std::string IndexFile() const { return (m_exe / "Profile.ini").string(); }
  std::u16string IndexEntry(int slot) const {
    return GetPrivateProfileString(u"Profiles", IndexKey(slot), u"<missing>", IndexFile());
  }
  void SetIndexEntry(int slot, const std::u16string& value) const {
    ASSERT_TRUE(WritePrivateProfileString(u"Profiles", IndexKey(slot), value, IndexFile()));
  }
  tagProfileFile ReadBack(const fs::path& path) const {
    tagProfileFile image;
    std::error_code ec;
    EXPECT_TRUE(ReadProfileFile(path.string(), image, ec)) << path << ": " << ec.message();
    return image;
  }
  // A profile file holding a recognisable note, written directly.
  void PutProfile(const fs::path& path, std::u16string_view note) const {
    auto image = std::make_unique<tagProfileFile>();
    SetNameText(image->note, note);
    std::error_code ec;
    ASSERT_TRUE(WriteProfileFile(path.string(), *image, ec)) << ec.message();
  }
  KeySettingBytes LayoutOrderKeys() const {
    KeySettingBytes keys;
    BuildDefaultKeySetting(m_layout, keys);
    return keys;
  }
  // The keys of the layout in ascending code order, each with the given type.
  static KeySettingBytes AscendingKeys(uint32_t type = TypeDefault) {
    KeySettingBytes keys{};
    for (int i = 0; i < kKeyCount; ++i)
      WriteKeyAssignment(keys, i, {static_cast<uint32_t>(109 + i), type, 0});
    return keys;
  }

  fs::path m_root;
  fs::path m_exe;
  KeyLayout m_layout;
  RecordingMessageBox m_tableBox;  // "error" / "error!" of the key table
  RecordingMessageBox m_fileBox;   // file errors of the main window
  CKeyAssignTable m_keyTable;
  ProfileStore m_store;
};

}  // namespace j6::testing
