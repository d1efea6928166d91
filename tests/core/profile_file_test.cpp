#include "core/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "core/profile_paths.h"
#include "platform/byte_order.h"
#include "profile_test_support.h"

namespace j6 {
namespace {

using testing::FileBytes;
using testing::PutFile;
namespace fs = std::filesystem;

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<uint8_t> Encoded(const tagProfileFile& profile) {
  std::vector<uint8_t> bytes(kProfileFileSize);
  EncodeProfileFile(profile, std::span<uint8_t, kProfileFileSize>(bytes.data(), kProfileFileSize));
  return bytes;
}

// Every byte survives, also the ones past a text field's terminator.
TEST(ProfileFile, DecodeAndEncodeKeepEveryByte) {
  const std::vector<uint8_t> bytes = RandomBytes(kProfileFileSize, 1);
  auto profile = std::make_unique<tagProfileFile>();
  DecodeProfileFile(bytes, *profile);
  EXPECT_EQ(Encoded(*profile), bytes);
  EXPECT_EQ(profile->autoSwitch, LoadLe32(bytes.data() + 1560));
  EXPECT_EQ(profile->program[0], bytes[520] | (bytes[521] << 8));
  EXPECT_EQ(profile->keys[0], bytes[184372]);
}

TEST(ProfileFile, ShortFilesReadAsFarAsTheyGoAndLongOnesUpToTheRecord) {
  const fs::path dir = fs::path(std::getenv("J6_TEST_SANDBOX")) / "profile_file_lengths";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<uint8_t> full = RandomBytes(200000, 2);
  for (size_t size : {size_t{0}, size_t{1}, size_t{1561}, size_t{185475}, size_t{185476}, size_t{200000}}) {
    PutFile(dir / "p.pro", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(size)));
    auto profile = std::make_unique<tagProfileFile>();
    std::error_code ec;
    size_t bytesRead = 0;
    ASSERT_TRUE(ReadProfileFile((dir / "p.pro").string(), *profile, ec, &bytesRead)) << size;
    EXPECT_EQ(bytesRead, std::min(size, kProfileFileSize));
    std::vector<uint8_t> expected(full.begin(), full.begin() + static_cast<long>(bytesRead));
    expected.resize(kProfileFileSize, 0);
    EXPECT_EQ(Encoded(*profile), expected) << size;
  }
}

TEST(ProfileFile, UnreadableFilesChangeNothing) {
  const fs::path dir = fs::path(std::getenv("J6_TEST_SANDBOX")) / "profile_file_unreadable";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.pro");
  auto profile = std::make_unique<tagProfileFile>();
  SetNameText(profile->name, u"kept");
  const tagProfileFile before = *profile;
  for (const char* name : {"folder.pro", "missing.pro"}) {
    std::error_code ec;
    EXPECT_FALSE(ReadProfileFile((dir / name).string(), *profile, ec)) << name;
    EXPECT_TRUE(ec) << name;
    EXPECT_EQ(*profile, before) << name;
  }
  std::error_code ec;
  EXPECT_FALSE(WriteProfileFile((dir / "folder.pro").string(), *profile, ec));
  EXPECT_TRUE(fs::is_directory(dir / "folder.pro"));
  EXPECT_FALSE(WriteProfileFile((dir / "no-such-folder" / "p.pro").string(), *profile, ec));
}

TEST(ProfileFile, AWriteReplacesTheWholeFile) {
  const fs::path dir = fs::path(std::getenv("J6_TEST_SANDBOX")) / "profile_file_replace";
  fs::remove_all(dir);
  fs::create_directories(dir);
  PutFile(dir / "p.pro", RandomBytes(300000, 3));
  auto profile = std::make_unique<tagProfileFile>();
  SetNameText(profile->name, u"new");
  std::error_code ec;
  ASSERT_TRUE(WriteProfileFile((dir / "p.pro").string(), *profile, ec));
  EXPECT_EQ(FileBytes(dir / "p.pro"), Encoded(*profile));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(ProfilePaths, DerivedNamesAndPathPieces) {
  const ProfilePaths paths("/opt/j6", u"Profile");
  EXPECT_EQ(paths.Folder(), u"/opt/j6/");
  EXPECT_EQ(paths.IndexFile(), u"/opt/j6/Profile.ini");
  EXPECT_EQ(paths.DefaultFile(2), u"/opt/j6/Profile/Profile 3.pro");
  EXPECT_EQ(ProfilePaths("/opt/j6/", u"P").DefaultName(6), u"P 7");
  EXPECT_EQ(IndexKey(0), u"Profile1");
  EXPECT_EQ(IndexKey(6), u"Profile7");

  EXPECT_EQ(FileTitle(u"/a/b.c/Gaming.pro"), u"Gaming");
  EXPECT_EQ(FileTitle(u"/a/b.c/noext"), u"noext");
  EXPECT_EQ(FileTitle(u"/a/v1.2.pro"), u"v1.2");
  EXPECT_EQ(FileTitle(u"/a/.pro"), u"");
  EXPECT_EQ(FileNameWithExtension(u"/usr/bin/game.exe"), u"game.exe");
  EXPECT_EQ(FileNameWithExtension(u""), u"");
  EXPECT_EQ(WithFileTitle(u"/a/b.c/Profile 1.pro", u"Gaming"), u"/a/b.c/Gaming.pro");
  EXPECT_EQ(WithFileTitle(u"/a/b.c/noext", u"x"), u"/a/b.c/x");

  for (long long sel : {0LL, 6LL}) EXPECT_EQ(ValidSlot(sel), sel);
  for (long long sel : {-1LL, 7LL, 0xFFFFFFFFLL}) EXPECT_EQ(ValidSlot(sel), 0);
}

TEST(ProfilePaths, TypedNamesThatWouldLeaveTheFolderAreNotSafe) {
  for (std::u16string_view bad : {u"..", u".", u"a/b", u"/etc/passwd", u"../up"})
    EXPECT_FALSE(IsSafeFileTitle(bad)) << std::string(bad.begin(), bad.end());
  EXPECT_FALSE(IsSafeFileTitle(std::u16string_view(u"a\0b", 3)));
  for (std::u16string_view good : {u"", u"Gaming", u"...", u".hidden", u"a\\b", u"caf\u00e9 2", u"x..y"})
    EXPECT_TRUE(IsSafeFileTitle(good)) << std::string(good.begin(), good.end());
}

}  // namespace
}  // namespace j6
