// Hyprland's IPC as the source reads it, against replies and events recorded from the compositor: the
// pid of "j/activewindow", a fresh request only after an event, and the end of the compositor.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/foreground/hyprland_foreground_program.h"
#include "platform/runtime/unix_socket.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;

std::string Recorded(const std::string& name) {
  std::ifstream in(std::string(J6_HYPRLAND_REPLIES) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The recorded reply of a window of this test's own process.
std::string ActiveWindowOfThisProcess() {
  std::string reply = Recorded("activewindow.json");
  const std::string recordedPid = "\"pid\": 4242";
  reply.replace(reply.find(recordedPid), recordedPid.size(), "\"pid\": " + std::to_string(::getpid()));
  return reply;
}

TEST(ActiveWindowPid, ReadsThePidOfRecordedReplies) {
  EXPECT_EQ(ActiveWindowPid(Recorded("activewindow.json")), 4242);
  struct Case {
    const char* what;
    std::string reply;
  };
  const Case noPid[] = {
      {"no window active", Recorded("activewindow-none.json")},
      {"the answer of versions before JSON", "Invalid"},
      {"an unknown command", "unknown request"},
      {"no reply", ""},
      {"a pid of nothing", R"({"pid": -1})"},
      {"a pid too large", R"({"pid": 9999999999})"},
      {"a pid as text", R"({"pid": "4242"})"},
      {"an array", "[1, 2]"},
  };
  for (const Case& c : noPid) EXPECT_FALSE(ActiveWindowPid(c.reply)) << c.what;
}

// The compositor's two sockets, answering with recorded replies.
class RecordedHyprland {
 public:
  RecordedHyprland() {
    const char* sandbox = std::getenv("J6_TEST_SANDBOX");
    m_folder = fs::path(sandbox != nullptr ? sandbox : "/tmp") / ("hypr-" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    m_requests = ListenUnixSocket((m_folder / ".socket.sock").string());
    m_eventListener = ListenUnixSocket((m_folder / ".socket2.sock").string());
    replies["j/version"] = Recorded("version.json");
    replies["j/activewindow"] = Recorded("activewindow-none.json");
    m_server = std::thread([this] { Serve(); });
  }
  ~RecordedHyprland() { End(); }

  std::string Folder() const { return m_folder.string(); }

  void SetReply(const std::string& command, std::string reply) {
    std::lock_guard lock(m_lock);
    replies[command] = std::move(reply);
  }
  int Requests(const std::string& command) {
    std::lock_guard lock(m_lock);
    return counts[command];
  }
  // The events connection, once the source made it.
  int Events() {
    if (!m_events.Valid())
      m_events = UniqueFd(::accept4(m_eventListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    return m_events.Get();
  }
  void Send(const std::string& lines) {
    ASSERT_EQ(::write(Events(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }

  void End() {
    if (!m_server.joinable()) return;
    m_stop = true;
    ::shutdown(m_requests.Get(), SHUT_RDWR);
    m_server.join();
    m_events.Reset();
    m_eventListener.Reset();
  }

 private:
  void Serve() {
    while (!m_stop) {
      UniqueFd client(::accept4(m_requests.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.Valid()) return;
      char request[256];
      const ssize_t got = ::read(client.Get(), request, sizeof request);
      if (got <= 0) continue;
      std::string reply;
      {
        std::lock_guard lock(m_lock);
        const std::string command(request, static_cast<size_t>(got));
        ++counts[command];
        reply = replies.count(command) ? replies[command] : "unknown request";
      }
      (void)::write(client.Get(), reply.data(), reply.size());
    }
  }

  fs::path m_folder;
  UniqueFd m_requests, m_eventListener, m_events;
  std::mutex m_lock;
  std::map<std::string, std::string> replies;
  std::map<std::string, int> counts;
  std::atomic<bool> m_stop{false};
  std::thread m_server;
};

TEST(HyprlandForegroundProgram, AsksForTheActiveWindowOnlyAfterAnEvent) {
  RecordedHyprland hyprland;
  HyprlandForegroundProgram source(hyprland.Folder());
  ASSERT_EQ(source.Connect(), "");
  ASSERT_GE(hyprland.Events(), 0);
  EXPECT_EQ(source.Name(), "Hyprland IPC");

  EXPECT_EQ(source.ForegroundProgramName(), u"UNKNOW");  // no window active yet
  EXPECT_EQ(hyprland.Requests("j/activewindow"), 1);
  hyprland.SetReply("j/activewindow", ActiveWindowOfThisProcess());
  for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(source.ForegroundProgramName(), u"UNKNOW");
  EXPECT_EQ(hyprland.Requests("j/activewindow"), 1) << "asked again without an event";

  hyprland.Send(Recorded("events.txt"));
  // The events arrive in one read or several; the source asks once they did.
  std::u16string name;
  for (int tick = 0; tick < 200 && name != u"hyprland_foreground_test"; ++tick) {
    name = source.ForegroundProgramName();
    if (name != u"hyprland_foreground_test") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(name, u"hyprland_foreground_test");
  EXPECT_TRUE(source.Connected());

  // A part of a line is no event yet.
  const int asked = hyprland.Requests("j/activewindow");
  hyprland.SetReply("j/activewindow", Recorded("activewindow-none.json"));
  hyprland.Send("closewindow>>5a0c");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(source.ForegroundProgramName(), u"hyprland_foreground_test");
  EXPECT_EQ(hyprland.Requests("j/activewindow"), asked);
  hyprland.Send("3b1e7d10\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(source.ForegroundProgramName(), u"UNKNOW");

  hyprland.End();  // the compositor ended
  EXPECT_EQ(source.ForegroundProgramName(), u"UNKNOW");
  EXPECT_FALSE(source.Connected());
}

TEST(HyprlandForegroundProgram, SaysWhyItDoesNotApply) {
  ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
  EXPECT_EQ(HyprlandForegroundProgram().Connect(), "$HYPRLAND_INSTANCE_SIGNATURE is not set");
  ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "../x", 1);
  EXPECT_EQ(HyprlandForegroundProgram().Connect(), "$HYPRLAND_INSTANCE_SIGNATURE is not a plain name");
  ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "gone_1700000000_1234", 1);
  EXPECT_NE(HyprlandForegroundProgram().Connect().find("cannot be reached"), std::string::npos);
  ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
}

}  // namespace
}  // namespace j6
