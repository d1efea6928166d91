#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/win/wire.h"

namespace j6::win::wire {
namespace {

FrameStatus Parse(const std::vector<uint8_t>& bytes, Request& request, size_t* used) {
  return DecodeRequest(bytes, request, *used);
}

TEST(WinWire, RequestsSurviveTheTripAndArriveOnlyWhenWhole) {
  const std::vector<Request> requests = {
      {Kind::kPost, 0x0000123400000001ull, 0x601, 0, 1, {}},
      {Kind::kSend, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, INT64_MIN, {}},
      {Kind::kFind, 0, 0, 0, 0, u"ZomakJ6_Setting"},
      {Kind::kFind, 0, 0, 0, 0, u""},
      {Kind::kFind, 0, 0, 0, 0, std::u16string(kMaxTitleUnits, u'\xD800')},
  };
  for (const Request& sent : requests) {
    const std::vector<uint8_t> bytes = EncodeRequest(sent);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(LoadLe32(bytes.data()), 0x4D57364Au);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      Request partial;
      size_t used = 0;
      ASSERT_EQ(DecodeRequest(std::span(bytes).first(cut), partial, used), FrameStatus::kNeedMore) << cut;
    }
    // A second request behind the first is left for the next parse.
    std::vector<uint8_t> two = bytes;
    two.insert(two.end(), bytes.begin(), bytes.end());
    Request got;
    size_t used = 0;
    ASSERT_EQ(Parse(two, got, &used), FrameStatus::kComplete);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.hwnd, sent.hwnd);
    EXPECT_EQ(got.msg, sent.msg);
    EXPECT_EQ(got.lParam, sent.lParam);
    EXPECT_EQ(got.title, sent.title);
    EXPECT_EQ(got.wParam, sent.kind == Kind::kFind ? sent.title.size() : sent.wParam);
  }
}

TEST(WinWire, TitleTooLongForTheFrameIsNotEncoded) {
  EXPECT_TRUE(EncodeRequest({Kind::kFind, 0, 0, 0, 0, std::u16string(kMaxTitleUnits + 1, u'a')}).empty());
}

TEST(WinWire, BrokenHeadersAreRefusedBeforeTheirBody) {
  struct Case {
    const char* what;
    size_t offset;
    uint64_t value;
    int width;
  };
  const Case cases[] = {
      {"magic", kReqMagic, 0x4D57364B, 4},
      {"kind 0", kReqKind, 0, 4},
      {"kind 4", kReqKind, 4, 4},
      {"reserved", kReqReserved, 1, 4},
      {"find with a window", kReqHwnd, 7, 8},
      {"title of 260 units", kReqWParam, 260, 8},
      {"title of 2^63 units", kReqWParam, 1ull << 63, 8},
  };
  const std::vector<uint8_t> good = EncodeRequest({Kind::kFind, 0, 0, 0, 0, u"x"});
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + kRequestHeaderSize);
    if (c.width == 4) StoreLe32(bytes.data() + c.offset, static_cast<uint32_t>(c.value));
    if (c.width == 8) StoreLe64(bytes.data() + c.offset, c.value);
    Request request;
    size_t used = 0;
    EXPECT_EQ(Parse(bytes, request, &used), FrameStatus::kMalformed) << c.what;
  }
}

TEST(WinWire, RepliesDecodeOnlyWithOurMagicAndAKnownStatus) {
  std::vector<uint8_t> bytes = EncodeReply({Status::kRefused, -5});
  ASSERT_EQ(bytes.size(), kReplySize);
  Reply reply;
  size_t used = 0;
  EXPECT_EQ(DecodeReply(std::span(bytes).first(kReplySize - 1), reply, used), FrameStatus::kNeedMore);
  ASSERT_EQ(DecodeReply(bytes, reply, used), FrameStatus::kComplete);
  EXPECT_EQ(used, kReplySize);
  EXPECT_EQ(reply.status, Status::kRefused);
  EXPECT_EQ(reply.result, -5);

  StoreLe32(bytes.data() + kRepStatus, 3);
  EXPECT_EQ(DecodeReply(bytes, reply, used), FrameStatus::kMalformed);
  bytes = EncodeReply({Status::kDone, 1});
  bytes[0] ^= 1;
  EXPECT_EQ(DecodeReply(bytes, reply, used), FrameStatus::kMalformed);
}

}  // namespace
}  // namespace j6::win::wire
