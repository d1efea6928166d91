#include "emulator/keyboard_flash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace j6::emulator {
namespace {

namespace fs = std::filesystem;

class KeyboardFlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* sandbox = std::getenv("J6_TEST_SANDBOX");
    m_dir = fs::path(sandbox != nullptr ? sandbox : fs::temp_directory_path().c_str()) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }

  fs::path File() const { return m_dir / "keyboard.state"; }

  std::vector<uint8_t> ReadBytes(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static KeyboardState Edited() {
    KeyboardState state = FactoryState();
    state.keyTable[4 * 10] = 0x53;
    state.macros[0][1] = 1;
    state.macros[255][191] = 0x7F;
    state.combinations[0][1] = 0xE0;
    state.combinations[7][7] = 0x1D;
    state.rateCode = 1;
    state.value7 = 7;
    state.value9 = 9;
    state.word11 = 0xBEEF;
    return state;
  }

  fs::path m_dir;
};

TEST_F(KeyboardFlashTest, ASavedStateIsLoadedBackWhole) {
  KeyboardFlash flash(File());
  ASSERT_TRUE(flash.Save(Edited()));
  const auto loaded = KeyboardFlash(File()).Load();
  EXPECT_TRUE(loaded.warning.empty());
  EXPECT_TRUE(loaded.error.empty());
  EXPECT_EQ(loaded.state, Edited());
  EXPECT_TRUE(loaded.existed);
  // Nothing of the replacement is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(KeyboardFlashTest, TheRecordKeepsItsFieldsAtTheirOffsets) {
  ASSERT_TRUE(KeyboardFlash(File()).Save(Edited()));
  const auto bytes = ReadBytes(File());
  ASSERT_EQ(bytes.size(), 49844u);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)),
            (std::vector<uint8_t>{'J', '6', 'K', 'B', 1, 0, 0, 0}));
  EXPECT_EQ(bytes[8 + 40], 0x53);  // key table entry 10
  EXPECT_EQ(bytes[616], 1);        // rate code
  EXPECT_EQ(bytes[617], 7);        // value of request 7
  EXPECT_EQ(bytes[618], 9);        // value of request 9
  EXPECT_EQ(bytes[620] | (bytes[621] << 8), 0xBEEF);
  EXPECT_EQ(bytes[624 + 1], 0xE0);                // combination 1
  EXPECT_EQ(bytes[624 + 7 * 8 + 7], 0x1D);        // combination 8
  EXPECT_EQ(bytes[688 + 1], 1);                   // macro 0
  EXPECT_EQ(bytes[688 + 255 * 192 + 191], 0x7F);  // macro 255
}

TEST_F(KeyboardFlashTest, WithoutAFileTheKeyboardIsNewAndSilent) {
  const auto loaded = KeyboardFlash(File()).Load();
  EXPECT_EQ(loaded.state, FactoryState());
  EXPECT_TRUE(loaded.warning.empty());
  EXPECT_TRUE(loaded.error.empty());
  EXPECT_FALSE(loaded.existed);
}

TEST_F(KeyboardFlashTest, ADamagedFileGivesTheFactoryStateAWarningAndIsKeptAside) {
  ASSERT_TRUE(KeyboardFlash(File()).Save(Edited()));
  const auto good = ReadBytes(File());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 700)},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"one byte long", good},
      {"wrong magic", good},
      {"other version", good},
      {"flipped bit in a macro", good},
  };
  cases[3].bytes.push_back(0);
  cases[4].bytes[0] = 'X';
  cases[5].bytes[4] = 2;
  cases[6].bytes[30000] ^= 0x10;
  for (const Case& c : cases) {
    WriteBytes(File(), c.bytes);
    const auto loaded = KeyboardFlash(File()).Load();
    EXPECT_EQ(loaded.state, FactoryState()) << c.what;
    EXPECT_TRUE(loaded.error.empty()) << c.what;
    EXPECT_NE(loaded.warning.find("factory state"), std::string::npos) << c.what << ": " << loaded.warning;
    EXPECT_FALSE(fs::exists(File())) << c.what;
    fs::path aside = File();
    aside += ".corrupt";
    EXPECT_EQ(ReadBytes(aside), c.bytes) << c.what;
  }
}

TEST_F(KeyboardFlashTest, AFileThatCannotBeReadStopsTheStart) {
  fs::create_directories(File());  // a directory where the file should be
  const auto loaded = KeyboardFlash(File()).Load();
  EXPECT_FALSE(loaded.error.empty());
  EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(KeyboardFlashTest, AFailedSaveSaysWhyAndLeavesThePreviousState) {
  ASSERT_TRUE(KeyboardFlash(File()).Save(Edited()));
  std::string error;
  EXPECT_FALSE(KeyboardFlash(m_dir / "missing" / "keyboard.state").Save(FactoryState(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;

  // A state file that cannot be replaced (a non-empty directory stands in the way of the rename).
  const fs::path blocked = m_dir / "blocked";
  fs::create_directories(blocked / "inside");
  EXPECT_FALSE(KeyboardFlash(blocked).Save(FactoryState(), &error));
  EXPECT_TRUE(fs::exists(blocked / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
  EXPECT_EQ(KeyboardFlash(File()).Load().state, Edited());
}

TEST_F(KeyboardFlashTest, TheDecoderRefusesAnythingButAWholeRecord) {
  FlashRecord record;
  EncodeState(Edited(), record);
  EXPECT_EQ(DecodeState(record), Edited());
  std::string reason;
  EXPECT_FALSE(DecodeState(std::span<const uint8_t>(record).first(record.size() - 1), &reason));
  EXPECT_EQ(reason, "wrong size");
}

}  // namespace
}  // namespace j6::emulator
