// The frame reader on a socket pair, with a small protocol of the test's own: a 2-byte length, then that
// many bytes; a length above 100 breaks the protocol.
#include "platform/runtime/frame_reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "platform/byte_order.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

FrameStatus Measure(std::span<const uint8_t> bytes, size_t& size) {
  if (bytes.size() < 2) return FrameStatus::kNeedMore;
  const size_t length = LoadLe16(bytes.data());
  if (length > 100) return FrameStatus::kMalformed;
  if (bytes.size() < 2 + length) return FrameStatus::kNeedMore;
  size = 2 + length;
  return FrameStatus::kComplete;
}

std::vector<uint8_t> Frame(const std::string& text) {
  std::vector<uint8_t> bytes(2);
  StoreLe16(bytes.data(), static_cast<uint16_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

std::string Text(std::span<const uint8_t> frame) {
  return std::string(frame.begin() + 2, frame.end());
}

class FrameReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    mine = UniqueFd(fds[0]);
    theirs = UniqueFd(fds[1]);
  }
  void Write(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(WriteFull(theirs.Get(), bytes.data(), bytes.size(), Deadline::Now()), IoResult::Done);
  }

  UniqueFd mine;
  UniqueFd theirs;
};

TEST_F(FrameReaderTest, FramesComeWholeHoweverTheStreamIsCutAndOneAtATime) {
  FrameReader reader(102);
  std::vector<uint8_t> stream = Frame("first");
  const auto second = Frame("second");
  stream.insert(stream.end(), second.begin(), second.end());
  std::span<const uint8_t> frame;
  for (size_t i = 0; i < 3; ++i) {  // a byte at a time: "fi" of the first is not a frame yet
    Write({stream[i]});
    ASSERT_EQ(reader.Receive(mine.Get()), IoResult::Done);
    EXPECT_EQ(reader.Front(Measure, &frame), FrameStatus::kNeedMore) << i;
  }
  Write({stream.begin() + 3, stream.end()});
  ASSERT_EQ(reader.Receive(mine.Get()), IoResult::Done);
  ASSERT_EQ(reader.Front(Measure, &frame), FrameStatus::kComplete);
  EXPECT_EQ(Text(frame), "first");
  reader.Consume(frame.size());
  ASSERT_EQ(reader.Front(Measure, &frame), FrameStatus::kComplete);
  EXPECT_EQ(Text(frame), "second");
  reader.Consume(frame.size());
  EXPECT_FALSE(reader.HasBytes());
  EXPECT_EQ(reader.Receive(mine.Get()), IoResult::TimedOut);  // nothing there
  theirs.Reset();
  EXPECT_EQ(reader.Receive(mine.Get()), IoResult::Closed);
}

TEST_F(FrameReaderTest, AFrameThatBreaksTheProtocolOrItsBoundIsMalformed) {
  FrameReader reader(20);
  std::span<const uint8_t> frame;
  std::vector<uint8_t> broken(2);
  StoreLe16(broken.data(), 101);
  Write(broken);
  reader.Receive(mine.Get());
  EXPECT_EQ(reader.Front(Measure, &frame), FrameStatus::kMalformed);

  // Within the protocol, but longer than this reader holds: it never takes more than its bound.
  FrameReader small(20);
  Write(Frame(std::string(50, 'x')));
  ASSERT_EQ(small.Receive(mine.Get()), IoResult::Done);
  EXPECT_EQ(small.Held(), 20u);
  EXPECT_EQ(small.Receive(mine.Get()), IoResult::Done);  // no room: nothing read
  EXPECT_EQ(small.Held(), 20u);
  EXPECT_EQ(small.Front(Measure, &frame), FrameStatus::kMalformed);
}

TEST_F(FrameReaderTest, ReadingAFrameWaitsUntilItsDeadlineAndNoLonger) {
  ManualClock clock;
  ScopedClock useIt(clock);
  FrameReader reader(102);
  std::span<const uint8_t> frame;
  IoResult result = IoResult::Done;
  const auto partial = Frame("late");
  Write({partial.begin(), partial.begin() + 3});
  std::thread caller([&] { result = ReadFrame(mine.Get(), reader, Measure, Deadline::After(1s), &frame); });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  clock.Advance(1s);
  caller.join();
  EXPECT_EQ(result, IoResult::TimedOut);

  Write({partial.begin() + 3, partial.end()});
  EXPECT_EQ(ReadFrame(mine.Get(), reader, Measure, Deadline::Now(), &frame), IoResult::Done);
  EXPECT_EQ(Text(frame), "late");
}

}  // namespace
}  // namespace j6
