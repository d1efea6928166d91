// The choice among the foreground sources: the first that applies, the reasons of the others in the
// description when none does, a new choice when the one in use is lost, and an earlier source that comes
// up later taken over at the next retry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foreground/foreground_selector.h"
#include "platform/foreground/foreground_status.h"

namespace j6 {
namespace {

// A desktop the test turns on and off.
struct FakeDesktop {
  bool up = false;
  std::u16string front = u"front";
  int connects = 0;
};

class FakeSource final : public IForegroundSource {
 public:
  FakeSource(std::string name, FakeDesktop& desktop) : m_name(std::move(name)), m_desktop(desktop) {}
  std::string_view Name() const override { return m_name; }
  std::string Connect() override {
    ++m_desktop.connects;
    if (!m_desktop.up) return "not here";
    m_connected = true;
    return {};
  }
  void Disconnect() override { m_connected = false; }
  bool Connected() const override { return m_connected; }
  std::u16string ForegroundProgramName() override {
    if (!m_desktop.up) m_connected = false;
    return m_connected ? m_desktop.front : kUnknownProgram;
  }

 private:
  std::string m_name;
  FakeDesktop& m_desktop;
  bool m_connected = false;
};

struct Rig {
  FakeDesktop first, second;
  std::vector<std::string> announced;
  std::unique_ptr<ForegroundSelector> selector;

  explicit Rig(int retryEvery = 3) {
    std::vector<std::unique_ptr<IForegroundSource>> sources;
    sources.push_back(std::make_unique<FakeSource>("first", first));
    sources.push_back(std::make_unique<FakeSource>("second", second));
    second.front = u"second-front";
    selector = std::make_unique<ForegroundSelector>(
        std::move(sources), [this](const std::string& d) { announced.push_back(d); }, retryEvery);
  }
};

TEST(ForegroundSelector, NoSourceGivesUnknownAndSaysWhyEachDoesNotApply) {
  Rig rig;
  EXPECT_EQ(rig.selector->ForegroundProgramName(), u"UNKNOW");
  EXPECT_EQ(rig.selector->Description(),
            "none — the switch is off on this desktop because first: not here; second: not here");
  ASSERT_EQ(rig.announced.size(), 1u);
  // Retried now and then, but announced only when something changes.
  for (int i = 0; i < 10; ++i) rig.selector->ForegroundProgramName();
  EXPECT_EQ(rig.announced.size(), 1u);
  EXPECT_GT(rig.first.connects, 2);
  EXPECT_LT(rig.first.connects, 10);  // not every tick
}

TEST(ForegroundSelector, TakesTheFirstThatAppliesAndLeavesTheOthersAlone) {
  Rig rig;
  rig.first.up = rig.second.up = true;
  EXPECT_EQ(rig.selector->ForegroundProgramName(), u"front");
  EXPECT_EQ(rig.selector->Description(), "first");
  for (int i = 0; i < 10; ++i) rig.selector->ForegroundProgramName();
  EXPECT_EQ(rig.second.connects, 0);
  EXPECT_EQ(rig.announced, std::vector<std::string>{"first"});
}

TEST(ForegroundSelector, ALostSourceIsReplacedAtOnceAndAnEarlierOneTakesOverWhenItComesBack) {
  Rig rig;
  rig.first.up = rig.second.up = true;
  EXPECT_EQ(rig.selector->ForegroundProgramName(), u"front");

  rig.first.up = false;  // the compositor ended
  EXPECT_EQ(rig.selector->ForegroundProgramName(), u"second-front");
  EXPECT_EQ(rig.selector->Description(), "second");

  rig.first.up = true;  // and came back
  std::u16string name;
  for (int i = 0; i < 4 && name != u"front"; ++i) name = rig.selector->ForegroundProgramName();
  EXPECT_EQ(name, u"front");
  EXPECT_EQ(rig.announced, (std::vector<std::string>{"first", "second", "first"}));

  rig.first.up = rig.second.up = false;
  EXPECT_EQ(rig.selector->ForegroundProgramName(), u"UNKNOW");
  EXPECT_TRUE(rig.selector->Description().starts_with("none — ")) << rig.selector->Description();
}

TEST(ForegroundSelector, ASourceThatComesUpLaterIsFoundByTheRetry) {
  Rig rig;
  EXPECT_EQ(rig.selector->ForegroundProgramName(), u"UNKNOW");
  rig.second.up = true;  // XWayland started after the service
  std::u16string name;
  for (int i = 0; i < 4 && name != u"second-front"; ++i) name = rig.selector->ForegroundProgramName();
  EXPECT_EQ(name, u"second-front");
}

TEST(ForegroundStatus, PublishedLineIsReadBackAndWithdrawn) {
  WithdrawForegroundSource();
  EXPECT_FALSE(PublishedForegroundSource());
  ASSERT_TRUE(PublishForegroundSource("sway IPC"));
  EXPECT_EQ(PublishedForegroundSource(), "sway IPC");
  ASSERT_TRUE(
      PublishForegroundSource("none — the switch is off on this desktop because X11: $DISPLAY is not set"));
  EXPECT_EQ(PublishedForegroundSource(),
            "none — the switch is off on this desktop because X11: $DISPLAY is not set");
  WithdrawForegroundSource();
  EXPECT_FALSE(PublishedForegroundSource());
}

}  // namespace
}  // namespace j6
