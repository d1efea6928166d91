#include "emulator/request_reader.h"

#include <gtest/gtest.h>

namespace j6::emulator {
namespace {

std::vector<uint8_t> Frame(const usb::ControlSetup& setup, const std::vector<uint8_t>& data = {}) {
  std::vector<uint8_t> bytes(usb::wire::kRequestHeaderSize);
  usb::wire::EncodeRequestHeader(setup, bytes.data());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

TEST(RequestReader, AFrameIsTheSameHoweverTheStreamIsCut) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto frame = Frame({0x40, 5, 3, 0, 8}, data);
  for (size_t cut = 0; cut <= frame.size(); ++cut) {
    RequestReader reader;
    std::span<const uint8_t> bytes(frame);
    size_t used = reader.Feed(bytes.first(cut));
    EXPECT_EQ(used, cut);
    if (cut < frame.size()) {
      EXPECT_EQ(reader.GetStatus(), RequestReader::Status::NeedMore) << cut;
      used += reader.Feed(bytes.subspan(cut));
    }
    ASSERT_EQ(reader.GetStatus(), RequestReader::Status::Ready) << cut;
    EXPECT_EQ(used, frame.size());
    EXPECT_EQ(reader.Setup().request, 5);
    EXPECT_EQ(reader.Setup().value, 3);
    EXPECT_EQ(std::vector<uint8_t>(reader.Data().begin(), reader.Data().end()), data);
  }
}

TEST(RequestReader, FramesBackToBackAreTakenOneAtATime) {
  auto stream = Frame({0xC0, 2, 0, 0, 608});  // a read carries no data, however long its reply
  const auto second = Frame({0x40, 12, 8, 0, 0});
  stream.insert(stream.end(), second.begin(), second.end());

  RequestReader reader;
  std::span<const uint8_t> input(stream);
  input = input.subspan(reader.Feed(input));
  ASSERT_EQ(reader.GetStatus(), RequestReader::Status::Ready);
  EXPECT_EQ(reader.Setup().length, 608);
  EXPECT_TRUE(reader.Data().empty());
  EXPECT_EQ(reader.Feed(input), 0u);  // nothing more until the first is handled
  reader.Next();
  input = input.subspan(reader.Feed(input));
  ASSERT_EQ(reader.GetStatus(), RequestReader::Status::Ready);
  EXPECT_EQ(reader.Setup().request, 12);
  EXPECT_TRUE(input.empty());
}

TEST(RequestReader, ABrokenFrameEndsTheStream) {
  auto badMagic = Frame({0x40, 1, 0, 0, 0});
  badMagic[0] ^= 1;
  const auto tooLong = Frame({0x40, 1, 0, 0, 4097});
  const auto tooLongRead = Frame({0xC0, 2, 0, 0, 0xFFFF});
  for (const auto& frame : {badMagic, tooLong, tooLongRead}) {
    RequestReader reader;
    reader.Feed(frame);
    EXPECT_EQ(reader.GetStatus(), RequestReader::Status::Malformed);
    reader.Next();
    EXPECT_EQ(reader.GetStatus(), RequestReader::Status::Malformed);
    EXPECT_EQ(reader.Feed(Frame({0x40, 12, 1, 0, 0})), 0u);
  }
  // The largest allowed data stage is still a frame.
  RequestReader reader;
  reader.Feed(Frame({0x40, 1, 0, 0, 4096}, std::vector<uint8_t>(4096)));
  EXPECT_EQ(reader.GetStatus(), RequestReader::Status::Ready);
}

}  // namespace
}  // namespace j6::emulator
