// The frame shape every protocol shares, with a small protocol of the test's own: magic "TEST", a u16
// body length in a 6-byte header; a length above 100 breaks the protocol.
#include "platform/runtime/frame_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace j6 {
namespace {

constexpr FrameHeader kHeader{0x54534554, 6};

std::vector<uint8_t> Frame(const std::string& body) {
  std::vector<uint8_t> frame = StartFrame(kHeader, body.size());
  StoreLe16(frame.data() + 4, static_cast<uint16_t>(body.size()));
  std::copy(body.begin(), body.end(), frame.begin() + 6);
  return frame;
}

struct Decoded {
  FrameStatus status = FrameStatus::kNeedMore;
  size_t used = 0;
  std::vector<size_t> headersJudged;  // the size of each header the judge was shown
  std::string body;                   // what the reader was given after the header
};

Decoded Decode(std::span<const uint8_t> bytes) {
  Decoded decoded;
  decoded.status = DecodeFrame(
      bytes, kHeader, decoded.used,
      [&](std::span<const uint8_t> header) -> std::optional<size_t> {
        decoded.headersJudged.push_back(header.size());
        const size_t length = LoadLe16(header.data() + 4);
        if (length > 100) return std::nullopt;
        return kHeader.size + length;
      },
      [&](std::span<const uint8_t> frame) { decoded.body.assign(frame.begin() + 6, frame.end()); });
  return decoded;
}

TEST(FrameHeader, AFrameStartsWithItsMagicAndTheRestZeroed) {
  const std::vector<uint8_t> frame = StartFrame(kHeader, 3);
  EXPECT_EQ(frame, (std::vector<uint8_t>{'T', 'E', 'S', 'T', 0, 0, 0, 0, 0}));
}

TEST(FrameHeader, TheFrameIsTakenOnlyWhenWholeAndNothingBehindIt) {
  const std::vector<uint8_t> frame = Frame("body");
  for (size_t cut = 0; cut < frame.size(); ++cut) {
    const Decoded partial = Decode(std::span(frame).first(cut));
    EXPECT_EQ(partial.status, FrameStatus::kNeedMore) << cut;
    EXPECT_TRUE(partial.body.empty()) << cut;
    // The header is judged once it is whole, and only the header is shown.
    EXPECT_EQ(partial.headersJudged, cut < kHeader.size ? std::vector<size_t>{} : std::vector<size_t>{6})
        << cut;
  }
  std::vector<uint8_t> two = frame;
  const std::vector<uint8_t> next = Frame("next");
  two.insert(two.end(), next.begin(), next.end());
  const Decoded whole = Decode(two);
  EXPECT_EQ(whole.status, FrameStatus::kComplete);
  EXPECT_EQ(whole.used, frame.size());
  EXPECT_EQ(whole.body, "body");
}

TEST(FrameHeader, ABrokenHeaderIsRefusedWithoutWaitingForItsBody) {
  struct Case {
    const char* what;
    std::vector<uint8_t> header;
    bool judged;
  };
  const Case cases[] = {
      {"another magic", {'T', 'E', 'S', 'U', 1, 0}, false},
      {"magic in the other byte order", {'T', 'S', 'E', 'T', 1, 0}, false},
      {"a length the protocol refuses", {'T', 'E', 'S', 'T', 101, 0}, true},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(c.header);
    EXPECT_EQ(decoded.status, FrameStatus::kMalformed) << c.what;
    EXPECT_EQ(decoded.headersJudged.size(), c.judged ? 1u : 0u) << c.what;
    EXPECT_TRUE(decoded.body.empty()) << c.what;
  }
}

TEST(FrameHeader, ASizeShorterThanTheHeaderIsMalformed) {
  const std::vector<uint8_t> frame = Frame("x");
  size_t used = 0;
  bool read = false;
  EXPECT_EQ(DecodeFrame(
                frame, kHeader, used, [](std::span<const uint8_t>) { return std::optional<size_t>(5); },
                [&](std::span<const uint8_t>) { read = true; }),
            FrameStatus::kMalformed);
  EXPECT_FALSE(read);
}

}  // namespace
}  // namespace j6
