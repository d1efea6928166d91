// The frame server on a socket of its own, with the test's small protocol (a 2-byte length, then that
// many bytes) and on a clock the test moves: requests and their answers, the deadline of a request that
// a trickle of bytes does not extend, the connection limit, the peer check and the refusals' log.
#include "platform/runtime/frame_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/byte_order.h"
#include "platform/runtime/runtime_dir.h"
#include "tests/support/await.h"
#include "tests/support/doubles/manual_clock.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> Frame(const std::string& text) {
  std::vector<uint8_t> bytes(2);
  StoreLe16(bytes.data(), static_cast<uint16_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Answers each request with its text backwards; "later" is answered through Answer, "close" closes.
class Handler final : public IFrameHandler {
 public:
  FrameStatus Measure(std::span<const uint8_t> bytes, size_t& size) override {
    if (bytes.size() < 2) return FrameStatus::kNeedMore;
    const size_t length = LoadLe16(bytes.data());
    if (length > 100) return FrameStatus::kMalformed;
    if (bytes.size() < 2 + length) return FrameStatus::kNeedMore;
    size = 2 + length;
    return FrameStatus::kComplete;
  }
  bool Opened(ConnectionId) override {
    ++opened;
    return true;
  }
  void Closed(ConnectionId) override { ++closed; }
  Action Frame(ConnectionId connection, std::span<const uint8_t> frame,
               std::vector<uint8_t>& reply) override {
    const std::string text(frame.begin() + 2, frame.end());
    if (text == "close") return Action::kClose;
    if (text == "later") {
      later = connection;
      return Action::kLater;
    }
    reply = j6::Frame(std::string(text.rbegin(), text.rend()));
    return Action::kReply;
  }

  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<ConnectionId> later{0};
};

class FrameServerTest : public ::testing::Test {
 protected:
  void Serve(FrameServerOptions options) {
    const auto dir = EnsureRuntimeDir();
    ASSERT_TRUE(dir);
    path = (*dir / "frames").string();
    std::filesystem::remove(path);
    listener = ListenUnixSocket(path);
    ASSERT_TRUE(listener.Valid());
    options.name = "frame test";
    options.maxFrame = 102;
    server = std::make_unique<FrameServer>(listener.Get(), options, handler);
    thread = std::thread([this] { EXPECT_EQ(server->Run(), FrameServer::End::kStopped); });
  }

  void TearDown() override {
    if (server) server->Stop();
    if (thread.joinable()) thread.join();
    server.reset();
    std::filesystem::remove(path);
  }

  UniqueFd Connect() { return ConnectUnixSocket(path, Deadline::Now()); }

  static void Send(int fd, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(WriteFull(fd, bytes.data(), bytes.size(), Deadline::Now()), IoResult::Done);
  }

  // The next reply's text, or what ended the wait for it (on the clock, which stands still: only the
  // server's answer or its closing ends it).
  static std::string Reply(int fd) {
    uint8_t header[2];
    const IoResult io = ReadFull(fd, header, 2, Deadline::Never());
    if (io == IoResult::Closed) return "<closed>";
    if (io != IoResult::Done) return "<failed>";
    std::string text(LoadLe16(header), '\0');
    if (ReadFull(fd, text.data(), text.size(), Deadline::Never()) != IoResult::Done) return "<cut>";
    return text;
  }

  // Until the server has closed the connection (its peer sees the end).
  static bool ClosedByServer(int fd) {
    uint8_t byte = 0;
    return ReadFull(fd, &byte, 1, Deadline::Never()) == IoResult::Closed;
  }

  ManualClock clock;
  ScopedClock useClock{clock};
  Handler handler;
  std::string path;
  UniqueFd listener;
  std::unique_ptr<FrameServer> server;
  std::thread thread;
};

TEST_F(FrameServerTest, RequestsAreAnsweredInOrderHoweverTheyArrive) {
  Serve({});
  UniqueFd client = Connect();
  ASSERT_TRUE(client.Valid());
  std::vector<uint8_t> two = Frame("abc");
  const auto second = Frame("xyz");
  two.insert(two.end(), second.begin(), second.end());
  Send(client.Get(), two);
  EXPECT_EQ(Reply(client.Get()), "cba");
  EXPECT_EQ(Reply(client.Get()), "zyx");

  const auto split = Frame("pieces");
  for (const uint8_t byte : split) Send(client.Get(), {byte});
  EXPECT_EQ(Reply(client.Get()), "seceip");
  EXPECT_EQ(handler.opened, 1);
}

TEST_F(FrameServerTest, ARequestMustArriveWithinItsTimeHoweverItTrickles) {
  FrameServerOptions options;
  options.frameTime = 2s;
  Serve(options);
  UniqueFd client = Connect();
  Send(client.Get(), Frame("ok"));
  ASSERT_EQ(Reply(client.Get()), "ko");
  // Between requests a connection may wait as long as it likes: nothing is timed.
  for (const Deadline& wait : clock.Waits()) EXPECT_TRUE(wait.IsNever());
  clock.Advance(std::chrono::hours(24));
  Send(client.Get(), Frame("on"));
  ASSERT_EQ(Reply(client.Get()), "no");

  ::testing::internal::CaptureStderr();
  const std::vector<uint8_t> slow = Frame("slow");
  const Deadline due = Deadline::At(clock.Now() + 2s);
  Send(client.Get(), {slow[0]});
  ASSERT_TRUE(clock.AwaitWait(due));
  for (size_t i = 1; i < 4; ++i) {  // a byte every half second does not move the deadline
    clock.Advance(500ms);
    Send(client.Get(), {slow[i]});
    ASSERT_TRUE(clock.AwaitWait(due));
  }
  clock.Advance(499ms);
  ASSERT_TRUE(clock.AwaitWait(due));
  clock.Advance(1ms);
  EXPECT_TRUE(ClosedByServer(client.Get()));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("frame test: a request did not arrive whole in time; connection closed"),
            std::string::npos)
      << log;
}

TEST_F(FrameServerTest, WhereConnectionsMayNotIdleEachRequestMustComeInTime) {
  FrameServerOptions options;
  options.idleConnections = false;
  options.frameTime = 2s;
  Serve(options);
  UniqueFd client = Connect();
  ASSERT_TRUE(clock.AwaitWait(Deadline::At(clock.Now() + 2s)));  // from its acceptance on
  Send(client.Get(), Frame("ab"));
  EXPECT_EQ(Reply(client.Get()), "ba");
  ASSERT_TRUE(clock.AwaitWait(Deadline::At(clock.Now() + 2s)));  // and again after its answer
  clock.Advance(2s);
  EXPECT_TRUE(ClosedByServer(client.Get()));
}

TEST_F(FrameServerTest, AtTheLimitTheSlowestRequestMakesWayAndIdleConnectionsAreKept) {
  FrameServerOptions options;
  options.maxConnections = 2;
  Serve(options);
  UniqueFd idle = Connect();
  UniqueFd slow = Connect();
  Send(slow.Get(), {3});
  ASSERT_TRUE(clock.AwaitTimedWaits(1));  // slow's request is under way
  ASSERT_EQ(handler.opened, 2);

  ::testing::internal::CaptureStderr();
  UniqueFd quick = Connect();
  Send(quick.Get(), Frame("q"));
  EXPECT_EQ(Reply(quick.Get()), "q");
  EXPECT_TRUE(ClosedByServer(slow.Get()));

  // Two connections, both idle: a third is refused, and they stay.
  UniqueFd refused = Connect();
  EXPECT_TRUE(ClosedByServer(refused.Get()));
  Send(idle.Get(), Frame("still"));
  EXPECT_EQ(Reply(idle.Get()), "llits");
  Send(quick.Get(), Frame("here"));
  EXPECT_EQ(Reply(quick.Get()), "ereh");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("too many connections; closed the one slowest with its request"), std::string::npos)
      << log;
}

TEST_F(FrameServerTest, APeerOfAnotherUserGetsTheRefusalAndNothingElse) {
  FrameServerOptions options;
  options.allowedUid = ::getuid() + 1;
  options.refusal = {9, 9};
  Serve(options);
  ::testing::internal::CaptureStderr();
  UniqueFd client = Connect();
  // The refusal may come before the frame is sent; either way the frame reaches nobody.
  const std::vector<uint8_t> frame = Frame("ab");
  const IoResult sent = WriteFull(client.Get(), frame.data(), frame.size(), Deadline::Now());
  EXPECT_TRUE(sent == IoResult::Done || sent == IoResult::Closed);
  uint8_t refusal[2] = {};
  ASSERT_EQ(ReadFull(client.Get(), refusal, 2, Deadline::Never()), IoResult::Done);
  EXPECT_EQ(refusal[0], 9);
  EXPECT_TRUE(ClosedByServer(client.Get()));
  EXPECT_EQ(handler.opened, 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("refused a connection from user " + std::to_string(::getuid())), std::string::npos)
      << log;
}

TEST_F(FrameServerTest, ABrokenFrameClosesOnlyItsOwnConnection) {
  Serve({});
  UniqueFd good = Connect();
  UniqueFd bad = Connect();
  std::vector<uint8_t> broken(2);
  StoreLe16(broken.data(), 500);
  Send(bad.Get(), broken);
  EXPECT_TRUE(ClosedByServer(bad.Get()));
  Send(good.Get(), Frame("fine"));
  EXPECT_EQ(Reply(good.Get()), "enif");
  UniqueFd closing = Connect();
  Send(closing.Get(), Frame("close"));
  EXPECT_TRUE(ClosedByServer(closing.Get()));
}

TEST_F(FrameServerTest, AnAnswerLeftForLaterComesFromAnyThreadAndIsDroppedWhenItsPeerHasGone) {
  Serve({});
  UniqueFd client = Connect();
  Send(client.Get(), Frame("later"));
  ASSERT_TRUE(test::PollUntil([&] { return handler.later != 0; }));
  std::thread([&] { server->Answer(handler.later, Frame("answered")); }).join();
  EXPECT_EQ(Reply(client.Get()), "answered");
  Send(client.Get(), Frame("next"));
  EXPECT_EQ(Reply(client.Get()), "txen");

  // A peer that hangs up while its answer is prepared is closed at once; the answer goes nowhere.
  UniqueFd gone = Connect();
  handler.later = 0;
  Send(gone.Get(), Frame("later"));
  ASSERT_TRUE(test::PollUntil([&] { return handler.later != 0; }));
  const int closedBefore = handler.closed;
  gone.Reset();
  ASSERT_TRUE(test::PollUntil([&] { return handler.closed == closedBefore + 1; }));
  server->Answer(handler.later, Frame("nobody"));
  Send(client.Get(), Frame("on"));
  EXPECT_EQ(Reply(client.Get()), "no");
}

TEST_F(FrameServerTest, StopSendsTheRepliesMadeAndClosesEveryConnection) {
  Serve({});
  UniqueFd client = Connect();
  Send(client.Get(), Frame("x"));
  EXPECT_EQ(Reply(client.Get()), "x");
  server->Stop();
  thread.join();
  EXPECT_TRUE(ClosedByServer(client.Get()));
  EXPECT_EQ(handler.closed, 1);
}

}  // namespace
}  // namespace j6
