// An apply never runs inside another: the combination warning's modal loop delivers what reaches the
// task window meanwhile, and those requests wait until the running apply is over.
#include <QCoreApplication>

#include "core/settings_store.h"
#include "face_fixture.h"
#include "service/task_messages.h"

namespace j6 {
namespace {

using devio::FakeDeviceOpener;
using testing::FaceTest;

// A warning that, the first time it is shown, runs a step of the test inside the apply, as a modal loop
// would deliver messages and timer ticks.
class ReenteringWarning final : public ICombinationWarning {
 public:
  void ShowModal(WarningOwner) override {
    ++shown;
    if (!whileShown) return;
    auto step = std::move(whileShown);
    whileShown = nullptr;
    step();
  }
  std::function<void()> whileShown;
  int shown = 0;
};

class NestedApplyTest : public FaceTest {
 protected:
  // Nine keys on nine combinations: one more than the keyboard holds, so every apply shows the warning.
  void StoreNineCombinations() {
    KeyLayout keys{};
    ASSERT_EQ(LoadKeyLayout(keys, exeDir).count, kKeyCount);
    auto image = std::make_unique<SettingsImage>();
    ResetSettingsToDefaults(keys, *image);
    const uint32_t codes[] = {0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A};
    for (int i = 0; i < 9; ++i) {
      tagCombKey comb;
      comb.keys = {0xA2, static_cast<uint8_t>(0x30 + i), 0, 0};
      WriteCombKey(image->combSetting, i, comb);
      for (int k = 0; k < kKeyCount; ++k) {
        if (keys[k].code == codes[i]) {
          WriteKeyAssignment(image->keySetting, k, {codes[i], TypeCombination, static_cast<uint32_t>(i)});
        }
      }
    }
    WriteCombCount(image->combSetting, 9);
    ASSERT_TRUE(SaveAllSettings(registry, *image));
  }

  // The requests since `from`, cut after each key table write: one piece per apply.
  std::vector<std::vector<FakeDeviceOpener::Request>> Applies(size_t from) {
    std::vector<std::vector<FakeDeviceOpener::Request>> applies(1);
    const auto all = opener.Requests();
    for (size_t i = from; i < all.size(); ++i) {
      applies.back().push_back(all[i]);
      if (all[i].code == IOCTL_ZOKEY_WRITE_KEYTABLE) applies.emplace_back();
    }
    return applies;
  }
};

bool SameRequests(const std::vector<FakeDeviceOpener::Request>& a,
                  const std::vector<FakeDeviceOpener::Request>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].code != b[i].code || a[i].input != b[i].input) return false;
  }
  return true;
}

TEST_F(NestedApplyTest, RequestsArrivingDuringAnApplyRunInTheirOrderAfterIt) {
  StoreNineCombinations();
  ReenteringWarning warning;
  CZomakTask& t = CreateTask(nullptr, &warning);
  const WindowHandle handle = t.Handle();
  const size_t before = opener.Requests().size();

  int64_t sentAnswer = 0;
  size_t requestsDuringSend = 0;
  int watchCallsDuringApply = -1;
  warning.whileShown = [&] {
    const int watchCalls = foreground.calls;
    ASSERT_TRUE(PostMessage(handle, kMsgApplySettings, 0, kApplyWithoutProgress));
    ASSERT_TRUE(PostMessage(handle, kWmTimer, kProfileTimerId, 0));
    ASSERT_TRUE(PostMessage(handle, kMsgSetRate, 2, 0));
    const size_t requests = opener.Requests().size();
    // The configuration application's OK sends its apply and waits for the answer.
    sentAnswer = SendMessage(handle, kMsgApplySettings, 0, 0);
    requestsDuringSend = opener.Requests().size() - requests;
    QCoreApplication::sendPostedEvents();
    t.WindowProc(kWmTimer, kProfileTimerId, 0);
    watchCallsDuringApply = foreground.calls - watchCalls;
  };

  EXPECT_EQ(SendMessage(handle, kMsgApplySettings, 0, kApplyWithoutProgress), 1);
  EXPECT_EQ(sentAnswer, 1);
  EXPECT_EQ(requestsDuringSend, 0u);
  EXPECT_EQ(watchCallsDuringApply, 0);

  // The running apply, then the sent one (with its progress window), the posted one and the rate.
  const auto applies = Applies(before);
  ASSERT_EQ(applies.size(), 4u);
  EXPECT_TRUE(SameRequests(applies[0], applies[1]));
  EXPECT_TRUE(SameRequests(applies[0], applies[2]));
  ASSERT_EQ(applies[3].size(), 1u);
  EXPECT_EQ(applies[3][0].code, IOCTL_ZOKEY_SET_RATE);
  EXPECT_EQ(keyboard.rate, 2);
  EXPECT_EQ(warning.shown, 3);
  EXPECT_EQ(progress.Positions(), (std::vector<int>{10, 40, 60, 80, 100}));
}

TEST_F(NestedApplyTest, TrayCommandsDuringAnApplyWaitForItsEnd) {
  StoreNineCombinations();
  ReenteringWarning warning;
  CZomakTask& t = CreateTask(nullptr, &warning);
  bool windowDuringApply = false;
  warning.whileShown = [&] {
    SendMessage(t.Handle(), kWmCommand, kCmdExit, 0);
    windowDuringApply = t.IsWindow();
  };
  SendMessage(t.Handle(), kMsgApplySettings, 0, kApplyWithoutProgress);
  EXPECT_TRUE(windowDuringApply);
  EXPECT_FALSE(t.IsWindow());
}

}  // namespace
}  // namespace j6
