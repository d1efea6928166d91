#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/process/executable_dir.h"
#include "platform/process/program_launcher.h"
#include "platform/runtime/runtime_dir.h"
#include "platform/runtime/unix_socket.h"
#include "platform/win/message_window.h"
#include "platform/win/window_messages.h"
#include "platform/win/wire.h"
#include "tests/support/await.h"
#include "tests/support/doubles/manual_clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/scratch_dir.h"

namespace j6 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::PumpUntil;

// Whether the thread of this process has come to wait for the answer to a send: asleep in poll(), which a
// send reaches only once its message is on its way.
bool AwaitWaitingSend(const std::atomic<pid_t>& thread) {
  return test::PollUntil([&] {
    if (thread == 0) return false;
    std::ifstream call("/proc/self/task/" + std::to_string(thread.load()) + "/syscall");
    long number = -1;
    if (!(call >> number)) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
  });
}

std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::string UniqueName(const char* what) {
  static int counter = 0;
  return std::string(what) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

struct Message {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Message&) const = default;
};

// A window of the test process that records what it receives.
struct RecordingWindow {
  explicit RecordingWindow(const std::string& title = UniqueName("test-window"))
      : window(Wide(title), [this](uint32_t msg, uint64_t wParam, int64_t lParam) -> int64_t {
          seen.push_back({msg, wParam, lParam});
          threads.push_back(QThread::currentThread());
          if (msg == 0x704) return lParam * 10;
          if (msg == 0x707) return 7;
          return 0x5000 + msg;
        }) {}

  bool Saw(uint32_t msg) const {
    for (const auto& m : seen) {
      if (m.msg == msg) return true;
    }
    return false;
  }

  std::vector<Message> seen;
  std::vector<QThread*> threads;
  MessageWindow window;
};

std::string OwnSocketPath() {
  return (RuntimeDirPath() / "win" / std::to_string(::getpid())).string();
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// The other process: win_bus_peer beside this test, with one window of a title of its own.
class Peer {
 public:
  Peer() : m_title(UniqueName("peer")), m_dir(testing::ScratchDir("win-bus")) {
    m_pid = SpawnProcess(ExecutableDir() + "win_bus_peer", {m_title, m_dir});
    if (m_pid > 0) PumpUntil([this] { return (m_window = FindWindow(Wide(m_title))) != 0; });
  }
  ~Peer() {
    if (m_pid <= 0) return;
    if (m_window != 0) PostMessage(m_window, 0x700, 0, 0);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return;
      std::this_thread::sleep_for(10ms);
    }
    Kill();
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void Kill() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }

  WindowHandle Window() const { return m_window; }
  const std::string& Title() const { return m_title; }
  std::string File(const char* name) const { return m_dir + "/" + name; }
  pid_t Pid() const { return m_pid; }

 private:
  std::string m_title;
  std::string m_dir;
  pid_t m_pid = 0;
  WindowHandle m_window = 0;
};

class WinBusTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }
};

TEST_F(WinBusTest, PostedMessagesWaitForTheEventLoopAndKeepTheirOrder) {
  RecordingWindow target;
  EXPECT_EQ(WindowProcessId(target.window.Handle()), ::getpid());
  ASSERT_TRUE(PostMessage(target.window.Handle(), 0x601, 0, 1));
  ASSERT_TRUE(PostMessage(target.window.Handle(), 0x613, 8, 0));
  ASSERT_TRUE(PostMessage(target.window.Handle(), 0x610, 0, -3));
  EXPECT_TRUE(target.seen.empty());
  ASSERT_TRUE(PumpUntil([&] { return target.seen.size() == 3; }));
  EXPECT_EQ(target.seen, (std::vector<Message>{{0x601, 0, 1}, {0x613, 8, 0}, {0x610, 0, -3}}));
}

TEST_F(WinBusTest, SendRunsTheHandlerOnTheWindowsThreadBeforeItReturns) {
  RecordingWindow target;
  EXPECT_EQ(SendMessage(target.window.Handle(), 0x704, 0, 6), 60);
  ASSERT_EQ(target.seen.size(), 1u);

  // From another thread the send waits until this thread's loop has run the handler.
  std::atomic<bool> finished = false;
  std::optional<int64_t> fromThread;
  std::thread sender([&] {
    fromThread = TrySendMessage(target.window.Handle(), 0x704, 0, 9);
    finished = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
  sender.join();
  EXPECT_EQ(fromThread, 90);
  ASSERT_EQ(target.threads.size(), 2u);
  EXPECT_EQ(target.threads[1], QThread::currentThread());
}

TEST_F(WinBusTest, FindWindowMatchesTheWholeTitle) {
  const std::string title = UniqueName("ZomakJ6_Setting");
  RecordingWindow target(title);
  EXPECT_EQ(FindWindow(Wide(title)), target.window.Handle());
  EXPECT_EQ(FindWindow(Wide(title + "x")), 0u);
  EXPECT_EQ(FindWindow(Wide(title.substr(1))), 0u);

  RecordingWindow longTitle(std::string(300, 'L'));
  EXPECT_EQ(longTitle.window.Title().size(), 259u);
  EXPECT_EQ(FindWindow(std::u16string(259, u'L')), longTitle.window.Handle());
  EXPECT_EQ(FindWindow(std::u16string(300, u'L')), 0u);
}

TEST_F(WinBusTest, DestroyedWindowTakesNoMoreMessages) {
  const std::string title = UniqueName("gone");
  auto target = std::make_unique<RecordingWindow>(title);
  const WindowHandle handle = target->window.Handle();
  ASSERT_TRUE(PostMessage(handle, 0x601, 0, 0));

  // A send from another thread that the window's thread never gets to fails instead of waiting forever.
  std::optional<int64_t> fromThread = 1;
  std::atomic<pid_t> senderThread = 0;
  std::thread sender([&] {
    senderThread = ::gettid();
    fromThread = TrySendMessage(handle, 0x704, 0, 1);
  });
  EXPECT_TRUE(AwaitWaitingSend(senderThread));
  target.reset();
  sender.join();
  EXPECT_EQ(fromThread, std::nullopt);

  // The queued post is dropped with the window: running the queue delivers nothing to it.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(PostMessage(handle, 0x601, 0, 0));
  EXPECT_EQ(TrySendMessage(handle, 0x601, 0, 0), std::nullopt);
  EXPECT_EQ(SendMessage(handle, 0x601, 0, 0), 0);
  EXPECT_EQ(FindWindow(Wide(title)), 0u);
  EXPECT_FALSE(PostMessage(0, 0x601, 0, 0));
}

TEST_F(WinBusTest, TimersDeliverWmTimerWithTheirIdUntilKilled) {
  RecordingWindow target;
  MessageWindow& window = target.window;
  auto ticks = [&](uint64_t id) {
    int n = 0;
    for (const auto& m : target.seen) n += m.msg == kWmTimer && m.wParam == id ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(window.SetTimer(100, 10ms));
  ASSERT_TRUE(window.SetTimer(101, 10ms));
  ASSERT_TRUE(PumpUntil([&] { return ticks(100) >= 3 && ticks(101) >= 3; }));

  EXPECT_TRUE(window.KillTimer(100));
  EXPECT_FALSE(window.KillTimer(100));
  EXPECT_FALSE(window.KillTimer(7));
  // While the timer still running ticks on, the killed one stays silent.
  const int stopped = ticks(100);
  const int running = ticks(101);
  EXPECT_TRUE(PumpUntil([&] { return ticks(101) >= running + 3; }));
  EXPECT_EQ(ticks(100), stopped);

  // Setting a running id again replaces it rather than adding a second timer: while another 10 ms timer
  // ticks three times, the replaced one does not tick.
  ASSERT_TRUE(window.SetTimer(101, 1h));
  ASSERT_TRUE(window.SetTimer(102, 10ms));
  const int replaced = ticks(101);
  EXPECT_TRUE(PumpUntil([&] { return ticks(102) >= 3; }));
  EXPECT_EQ(ticks(101), replaced);
}

TEST_F(WinBusTest, AnotherProcessIsFoundPostedToAndSentTo) {
  Peer peer;
  ASSERT_NE(peer.Window(), 0u) << "the peer did not come up";
  EXPECT_EQ(WindowProcessId(peer.Window()), peer.Pid());

  RecordingWindow me;
  ASSERT_TRUE(PostMessage(peer.Window(), 0x70A, me.window.Handle(), 77));
  ASSERT_TRUE(PumpUntil([&] { return me.Saw(0x70B); }));
  EXPECT_EQ(me.seen.back(), (Message{0x70B, 0, 77}));

  EXPECT_EQ(SendMessage(peer.Window(), 0x708, 0, 0), 8);
  EXPECT_EQ(SendMessage(peer.Window(), 0x7FF, 0, 0), -1);
  // A handle of the right process but no window there.
  EXPECT_FALSE(PostMessage(peer.Window() ^ 0x80000000u, 0x708, 0, 0));
  EXPECT_EQ(TrySendMessage(peer.Window() ^ 0x80000000u, 0x708, 0, 0), std::nullopt);
}

TEST_F(WinBusTest, SendAcrossProcessesReturnsAfterTheHandlerWithItsResult) {
  Peer peer;
  ASSERT_NE(peer.Window(), 0u);
  EXPECT_EQ(SendMessage(peer.Window(), 0x701, 0, 1), 43);
  EXPECT_TRUE(Exists(peer.File("slow-done")));
}

TEST_F(WinBusTest, PostsAndFindsAreAnsweredWhileTheOtherProcessIsBusy) {
  Peer peer;
  ASSERT_NE(peer.Window(), 0u);
  RecordingWindow me;
  ASSERT_TRUE(PostMessage(peer.Window(), 0x702, 0, 0));  // blocks the peer's thread until released
  ASSERT_TRUE(PostMessage(peer.Window(), 0x70A, me.window.Handle(), 5));
  EXPECT_EQ(FindWindow(Wide(peer.Title())), peer.Window());
  EXPECT_FALSE(Exists(peer.File("released")));

  std::ofstream(peer.File("release")) << "go";
  ASSERT_TRUE(PumpUntil([&] { return me.Saw(0x70B); }));
  EXPECT_TRUE(Exists(peer.File("released")));
  EXPECT_EQ(me.seen.back(), (Message{0x70B, 0, 5}));
}

TEST_F(WinBusTest, SendsBetweenTwoProcessesInBothDirectionsDoNotDeadlock) {
  Peer peer;
  ASSERT_NE(peer.Window(), 0u);
  RecordingWindow me;

  // The peer's handler sends back to us while we wait for it.
  EXPECT_EQ(SendMessage(peer.Window(), 0x703, me.window.Handle(), 5), 51);

  // Both threads wait in a send to each other at the same time: the peer's handler has started and
  // sends to us shortly, while we send to it.
  ASSERT_TRUE(PostMessage(peer.Window(), 0x706, me.window.Handle(), 0));
  ASSERT_TRUE(PumpUntil([&] { return Exists(peer.File("crossing")); }));
  EXPECT_EQ(SendMessage(peer.Window(), 0x708, 0, 0), 8);
  // Either side may be answered first; the peer's own send comes back with our result.
  EXPECT_TRUE(PumpUntil([&] { return SendMessage(peer.Window(), 0x709, 0, 0) == 7; }));
  EXPECT_TRUE(me.Saw(0x704));
  EXPECT_TRUE(me.Saw(0x707));
}

// A connection to this process's own socket, to speak the protocol by hand.
UniqueFd ConnectOwnSocket() {
  return ConnectUnixSocket(OwnSocketPath(), Deadline::After(kConnectTimeout));
}

std::optional<win::wire::Reply> Ask(int fd, const std::vector<uint8_t>& frame) {
  if (WriteFull(fd, frame.data(), frame.size(), Deadline::After(2s)) != IoResult::Done) return std::nullopt;
  uint8_t bytes[win::wire::kReplySize];
  if (ReadFull(fd, bytes, sizeof bytes, Deadline::After(2s)) != IoResult::Done) return std::nullopt;
  win::wire::Reply reply;
  size_t used = 0;
  if (win::wire::DecodeReply(bytes, reply, used) != FrameStatus::kComplete) return std::nullopt;
  return reply;
}

TEST_F(WinBusTest, MalformedFrameClosesOnlyItsOwnConnection) {
  const std::string title = UniqueName("target");
  RecordingWindow target(title);
  const auto find = win::wire::EncodeRequest({win::wire::Kind::kFind, 0, 0, 0, 0, Wide(title)});

  UniqueFd steady = ConnectOwnSocket();
  ASSERT_TRUE(steady.Valid());
  auto reply = Ask(steady.Get(), find);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, static_cast<int64_t>(target.window.Handle()));

  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {"magic", win::wire::kReqMagic, 0x12345678},
      {"kind", win::wire::kReqKind, 9},
      {"reserved", win::wire::kReqReserved, 1},
      {"find naming a window", win::wire::kReqHwnd, 1},
      {"title longer than 259", win::wire::kReqWParam, 4000},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> frame = find;
    StoreLe32(frame.data() + c.offset, c.value);
    UniqueFd bad = ConnectOwnSocket();
    ASSERT_TRUE(bad.Valid());
    ASSERT_EQ(WriteFull(bad.Get(), frame.data(), frame.size(), Deadline::After(2s)), IoResult::Done);
    uint8_t byte = 0;
    EXPECT_EQ(ReadFull(bad.Get(), &byte, 1, Deadline::After(5s)), IoResult::Closed) << c.what;

    reply = Ask(steady.Get(), find);
    ASSERT_TRUE(reply) << "after " << c.what;
    EXPECT_EQ(reply->status, win::wire::Status::kDone);
  }

  // The window itself is unharmed.
  const auto post =
      win::wire::EncodeRequest({win::wire::Kind::kPost, target.window.Handle(), 0x613, 2, 0, {}});
  reply = Ask(steady.Get(), post);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, win::wire::Status::kDone);
  ASSERT_TRUE(PumpUntil([&] { return target.Saw(0x613); }));
}

TEST_F(WinBusTest, FrameFromAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  RecordingWindow target;
  const std::string path = OwnSocketPath();
  const auto frame =
      win::wire::EncodeRequest({win::wire::Kind::kPost, target.window.Handle(), 0x653, 0, 0, {}});
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());

  // Only system calls after fork: the effective user becomes nobody, which is what the server sees;
  // the file-system user stays root so the private runtime directory can still be entered.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::seteuid(65534) != 0) ::_exit(10);
    ::setfsuid(0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) {
      // the server may already have answered and closed
    }
    uint8_t reply[win::wire::kReplySize];
    size_t got = 0;
    while (got < sizeof reply) {
      const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
      if (n <= 0) ::_exit(12);
      got += static_cast<size_t>(n);
    }
    const uint32_t status =
        reply[4] | (reply[5] << 8) | (reply[6] << 16) | (static_cast<uint32_t>(reply[7]) << 24);
    ::_exit(status == static_cast<uint32_t>(win::wire::Status::kRefused) ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // A post made now comes after anything the refused frame could have queued, so once it has arrived
  // the refused one would have too.
  ASSERT_TRUE(PostMessage(target.window.Handle(), 0x654, 0, 0));
  EXPECT_TRUE(PumpUntil([&] { return target.Saw(0x654); }));
  EXPECT_FALSE(target.Saw(0x653));
}

// Leaves a socket file at path that nobody listens on, as a process killed outright leaves it.
void LeaveSocketFile(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(WinBusTest, FindRemovesSocketsOfDeadProcessesOnly) {
  const auto folder = EnsureRuntimeSubdir("win");
  ASSERT_TRUE(folder);
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const pid_t alive = ::fork();
  if (alive == 0) {
    ::pause();
    ::_exit(0);
  }

  const std::string deadSocket = (*folder / std::to_string(dead)).string();
  const std::string aliveSocket = (*folder / std::to_string(alive)).string();
  const std::string other = (*folder / "notes").string();
  LeaveSocketFile(deadSocket);
  LeaveSocketFile(aliveSocket);
  std::ofstream(other) << "not a socket of ours";

  EXPECT_EQ(FindWindow(u"no window has this title"), 0u);
  EXPECT_FALSE(Exists(deadSocket));
  EXPECT_TRUE(Exists(aliveSocket));  // its process lives: it may yet listen
  EXPECT_TRUE(Exists(other));

  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
  fs::remove(aliveSocket);
  fs::remove(other);
}

TEST_F(WinBusTest, KilledProcessLeavesNoReachableWindowAndNoWaitingSender) {
  Peer peer;
  ASSERT_NE(peer.Window(), 0u);
  const WindowHandle window = peer.Window();
  const std::string socket = (RuntimeDirPath() / "win" / std::to_string(peer.Pid())).string();

  ASSERT_TRUE(PostMessage(window, 0x702, 0, 0));  // keeps the peer's thread busy
  ASSERT_TRUE(PumpUntil([&] { return Exists(peer.File("blocking")); }));
  std::optional<int64_t> answer = 1;
  std::atomic<pid_t> senderThread = 0;
  std::thread sender([&] {
    senderThread = ::gettid();
    answer = TrySendMessage(window, 0x708, 0, 0);
  });
  EXPECT_TRUE(AwaitWaitingSend(senderThread));
  peer.Kill();
  sender.join();
  EXPECT_EQ(answer, std::nullopt);

  EXPECT_TRUE(Exists(socket));
  EXPECT_FALSE(PostMessage(window, 0x708, 0, 0));
  EXPECT_FALSE(Exists(socket));
  EXPECT_EQ(FindWindow(Wide(peer.Title())), 0u);
}

TEST_F(WinBusTest, StoppedProcessDoesNotHoldTheCallerForEver) {
  Peer peer;
  ASSERT_NE(peer.Window(), 0u);
  const std::string socket = (RuntimeDirPath() / "win" / std::to_string(peer.Pid())).string();
  ASSERT_EQ(::kill(peer.Pid(), SIGSTOP), 0);

  // Connections nobody accepts fill the stopped process's queue.
  std::vector<UniqueFd> waiting;
  for (int i = 0; i < 1000; ++i) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.copy(address.sun_path, socket.size());
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
    waiting.push_back(std::move(fd));
  }
  ASSERT_LT(waiting.size(), 1000u);
  EXPECT_EQ(FindWindow(Wide(peer.Title())), 0u);
  EXPECT_FALSE(PostMessage(peer.Window(), 0x708, 0, 0));
  EXPECT_TRUE(Exists(socket));  // a stopped process is not a dead one

  waiting.clear();
  ASSERT_EQ(::kill(peer.Pid(), SIGCONT), 0);
  EXPECT_TRUE(PumpUntil([&] { return FindWindow(Wide(peer.Title())) == peer.Window(); }));
}

// A process of this user whose socket takes connections but never reads from them (the process hangs):
// bound here, named after a live child so nothing takes the file for a dead process's.
class StuckProcess {
 public:
  StuckProcess() {
    m_pid = ::fork();
    if (m_pid == 0) {
      ::pause();
      ::_exit(0);
    }
    const auto folder = EnsureRuntimeSubdir("win");
    m_path = (*folder / std::to_string(m_pid)).string();
    m_listener = ListenUnixSocket(m_path, 64);
  }
  ~StuckProcess() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    fs::remove(m_path);
  }
  StuckProcess(const StuckProcess&) = delete;
  StuckProcess& operator=(const StuckProcess&) = delete;

  WindowHandle Window() const { return (static_cast<WindowHandle>(m_pid) << 32) | 1; }
  bool Listening() const { return m_listener.Valid(); }

 private:
  pid_t m_pid = -1;
  std::string m_path;
  UniqueFd m_listener;
};

// An apply posts one message for every key it resets: a partner that does not answer costs the poster
// one short wait, and its later posts fail at once until a pause has passed.
TEST_F(WinBusTest, APostToAProcessThatDoesNotAnswerIsBoundedAndNotRepeatedAtOnce) {
  StuckProcess stuck;
  ASSERT_TRUE(stuck.Listening());
  ManualClock clock;
  ScopedClock useIt(clock);

  bool posted = true;
  std::thread poster([&] { posted = PostMessage(stuck.Window(), 0x614, 1, 2); });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  const Deadline limit = clock.Waits().back();
  EXPECT_LE(limit.When() - clock.Now(), std::chrono::milliseconds(500));
  clock.Advance(std::chrono::milliseconds(500));
  poster.join();
  EXPECT_FALSE(posted);

  // The next ten fail without waiting: nothing is waited for on the clock that stands still.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(PostMessage(stuck.Window(), 0x614, 1, 2));
  EXPECT_EQ(FindWindow(u"no window has this title"), 0u);

  // After the pause the process is asked again.
  clock.Advance(std::chrono::seconds(5));
  std::thread again([&] { posted = PostMessage(stuck.Window(), 0x614, 1, 2); });
  ASSERT_TRUE(clock.AwaitTimedWaits(1));
  clock.Advance(std::chrono::milliseconds(500));
  again.join();
  EXPECT_FALSE(posted);
}

// A process killed outright leaves its socket; the next process of this user to serve removes it.
TEST_F(WinBusTest, StartingToServeRemovesTheSocketsOfEndedProcesses) {
  const auto folder = EnsureRuntimeSubdir("win");
  ASSERT_TRUE(folder);
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  StuckProcess alive;
  const std::string deadSocket = (*folder / std::to_string(dead)).string();
  LeaveSocketFile(deadSocket);
  ASSERT_TRUE(Exists(deadSocket));

  {
    RecordingWindow first;  // this process has no other window: its server starts now
    EXPECT_FALSE(Exists(deadSocket));
    EXPECT_TRUE(Exists(OwnSocketPath()));
    EXPECT_TRUE(Exists((*folder / std::to_string(WindowProcessId(alive.Window()))).string()));
  }
  EXPECT_FALSE(Exists(OwnSocketPath()));  // and it goes with the last window
}

}  // namespace
}  // namespace j6
