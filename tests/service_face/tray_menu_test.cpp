// The tray icon and its owner-drawn menu: what the icon's clicks and the menu's commands post to the task
// window, the menu's item sizes, and both looks of an item pixel by pixel.
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <functional>

#include "config/controls/skin_text.h"
#include "face_fixture.h"
#include "service/face/qt_task_tray.h"
#include "service/task_messages.h"

namespace j6 {
namespace {

using testing::FaceTest;
using testing::GrabImage;
using testing::PumpUntil;

struct Posted {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Posted&) const = default;
};

// The desktop's trays as a test sets them; the tray icon follows what it is told.
struct TrayScene {
  TrayHosts hosts;
  std::function<void()> changed;

  void Set(TrayHosts now) {
    hosts = std::move(now);
    if (changed) changed();
  }
};

class SceneHosts final : public ITrayHostSource {
 public:
  explicit SceneHosts(TrayScene& scene) : m_scene(scene) {}
  TrayHosts Current() override { return m_scene.hosts; }
  void SetChangedCallback(std::function<void()> changed) override { m_scene.changed = std::move(changed); }

 private:
  TrayScene& m_scene;
};

TrayHosts XEmbedTray(uint32_t owner, uint64_t generation = 1) {
  return {false, QString(), owner, generation};
}

TrayHosts StatusNotifierHost(const char* watcher) {
  return {true, QString::fromLatin1(watcher), 0};
}

class TrayTest : public FaceTest {
 protected:
  // The skins the build generated, beside the tests.
  static std::string BinDir() { return std::string(std::getenv("J6_BIN_DIR")) + "/"; }

  std::unique_ptr<CQtTaskTray> MakeTray(TrayHosts hosts) {
    scene.hosts = std::move(hosts);
    return std::make_unique<CQtTaskTray>(BinDir(), std::make_unique<SceneHosts>(scene));
  }

  TrayScene scene;
  std::vector<Posted> received;
  MessageWindow taskWindow{u"tray test task window", [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
                             received.push_back({msg, wParam, lParam});
                             return int64_t{0};
                           }};

  std::vector<Posted> Delivered() {
    QCoreApplication::sendPostedEvents();
    return std::exchange(received, {});
  }
};

TEST_F(TrayTest, ClicksReachTheTaskWindowAsTheMouseMessagesItExpects) {
  auto tray = MakeTray(XEmbedTray(0x400001));
  tray->AddTrayIcon(taskWindow.Handle(), tray->LoadProgramIcon(), u"Zomak J6 Keyboard");
  ASSERT_NE(tray->TrayIcon(), nullptr);
  EXPECT_EQ(tray->Protocol(), TrayProtocol::kXEmbed);
  EXPECT_EQ(tray->TrayIcon()->toolTip(), QStringLiteral("Zomak J6 Keyboard"));
  EXPECT_FALSE(tray->TrayIcon()->icon().isNull());
  // The right button pops our own menu there, so the icon exports none.
  EXPECT_EQ(tray->TrayIcon()->contextMenu(), nullptr);

  emit tray->TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(Delivered(), (std::vector<Posted>{{kMsgTrayNotify, 128, kWmLButtonDblClk}}));
  emit tray->TrayIcon()->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(Delivered(), (std::vector<Posted>{{kMsgTrayNotify, 128, kWmRButtonDown}}));
  // A single click is half a double click; the middle button means nothing.
  emit tray->TrayIcon()->activated(QSystemTrayIcon::Trigger);
  emit tray->TrayIcon()->activated(QSystemTrayIcon::MiddleClick);
  EXPECT_TRUE(Delivered().empty());

  tray->RemoveTrayIcon();
  EXPECT_EQ(tray->TrayIcon(), nullptr);
}

TEST_F(TrayTest, AStatusNotifierHostGetsTheMenuExportedAndItsActivationOpensTheConfiguration) {
  auto tray = MakeTray(StatusNotifierHost(":1.7"));
  tray->AddTrayIcon(taskWindow.Handle(), QIcon(), u"tip");
  ASSERT_NE(tray->TrayIcon(), nullptr);
  EXPECT_EQ(tray->Protocol(), TrayProtocol::kStatusNotifierItem);
  emit tray->TrayIcon()->activated(QSystemTrayIcon::Trigger);
  // The host shows the exported menu itself; ours would be a second one.
  emit tray->TrayIcon()->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(Delivered(), (std::vector<Posted>{{kMsgTrayNotify, 128, kWmLButtonDblClk}}));

  QMenu* menu = tray->TrayIcon()->contextMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text(), ToQString(LangText(LangKey::str_configuration)));
  EXPECT_TRUE(menu->actions()[1]->isSeparator());
  EXPECT_EQ(menu->actions()[2]->text(), ToQString(LangText(LangKey::str_exit)));
  EXPECT_FALSE(menu->actions()[0]->icon().isNull());
  EXPECT_FALSE(menu->actions()[2]->icon().isNull());
  // Its items are the owner-drawn menu's commands.
  menu->actions()[0]->trigger();
  menu->actions()[2]->trigger();
  EXPECT_EQ(Delivered(),
            (std::vector<Posted>{{kWmCommand, kCmdOpenConfiguration, 0}, {kWmCommand, kCmdExit, 0}}));
}

TEST_F(TrayTest, TheIconWaitsForATrayAndFollowsItThroughRestarts) {
  auto tray = MakeTray({});
  ::testing::internal::CaptureStderr();
  tray->AddTrayIcon(taskWindow.Handle(), QIcon(), u"tip");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(tray->TrayIcon(), nullptr);
  EXPECT_NE(log.find("no system tray"), std::string::npos) << log;

  scene.Set(XEmbedTray(0x400001));
  QPointer<QSystemTrayIcon> first = tray->TrayIcon();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  // Changes that leave the same tray keep the icon.
  scene.Set(XEmbedTray(0x400001));
  EXPECT_EQ(tray->TrayIcon(), first.data());

  // The tray restarts: its successor owns the selection, and gets an icon of its own.
  scene.Set(XEmbedTray(0x600001, 2));
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(tray->TrayIcon(), nullptr);
  scene.Set({});
  EXPECT_EQ(tray->TrayIcon(), nullptr);
  scene.Set(XEmbedTray(0x800001, 3));
  QPointer<QSystemTrayIcon> third = tray->TrayIcon();
  ASSERT_FALSE(third.isNull());
  // A successor can get the very window id of the tray before it; it is a new tray all the same.
  scene.Set(XEmbedTray(0x800001, 4));
  EXPECT_TRUE(third.isNull());
  EXPECT_NE(tray->TrayIcon(), nullptr);

  tray->RemoveTrayIcon();
  scene.Set(XEmbedTray(0xA00001));
  EXPECT_EQ(tray->TrayIcon(), nullptr);
}

TEST_F(TrayTest, TheFirstIconsKindOfTrayStaysAsQtKeepsIt) {
  auto tray = MakeTray({});
  tray->AddTrayIcon(taskWindow.Handle(), QIcon(), u"tip");
  scene.Set(StatusNotifierHost(":1.7"));
  ASSERT_NE(tray->TrayIcon(), nullptr);
  EXPECT_EQ(tray->Protocol(), TrayProtocol::kStatusNotifierItem);
  // The watcher restarts under another name.
  QPointer<QSystemTrayIcon> first = tray->TrayIcon();
  scene.Set(StatusNotifierHost(":1.9"));
  EXPECT_TRUE(first.isNull());
  EXPECT_NE(tray->TrayIcon(), nullptr);

  // Only an XEmbed tray is left: an icon of the host's kind cannot show there.
  ::testing::internal::CaptureStderr();
  scene.Set(XEmbedTray(0x400001));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(tray->TrayIcon(), nullptr);
  EXPECT_NE(log.find("started again"), std::string::npos) << log;
  // A panel that is both shows it.
  scene.Set({true, QStringLiteral(":1.12"), 0x400001});
  EXPECT_NE(tray->TrayIcon(), nullptr);
  EXPECT_EQ(tray->Protocol(), TrayProtocol::kStatusNotifierItem);
}

class MenuTest : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    tray.ShowMenu();
    menu = tray.Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }));
    ASSERT_EQ(menu->actions().size(), 3);
  }

  QRect ItemRect(int index) const { return menu->actionGeometry(menu->actions()[index]); }

  // The bounds of the pixels in area that are not background.
  static QRect InkBox(const QImage& image, const QRect& area, const QColor& background) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (image.pixelColor(x, y) != background) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  }

  // The bounds of the icon's visible pixels.
  static QRect IconBox(const char* file) {
    const QImage icon(QString::fromStdString(BinDir() + "skins/icon/" + file));
    QRect box;
    for (int y = 0; y < icon.height(); ++y) {
      for (int x = 0; x < icon.width(); ++x) {
        if (qAlpha(icon.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  }

  CQtTaskTray tray{BinDir(), std::make_unique<SceneHosts>(scene)};
  CZomakMenu* menu = nullptr;
};

TEST_F(MenuTest, TwoOwnerDrawnItemsOfSeventyFiveByTwentyTwoAroundASeparator) {
  EXPECT_FALSE(menu->actions()[0]->isSeparator());
  EXPECT_TRUE(menu->actions()[1]->isSeparator());
  EXPECT_FALSE(menu->actions()[2]->isSeparator());
  EXPECT_EQ(ItemRect(0).size(), QSize(75, 22));
  EXPECT_EQ(ItemRect(2).size(), QSize(75, 22));
  EXPECT_GT(ItemRect(1).height(), 0);
  EXPECT_LT(ItemRect(0).bottom(), ItemRect(1).top());
  EXPECT_LT(ItemRect(1).bottom(), ItemRect(2).top());
  EXPECT_EQ(menu->actions()[0]->text(), ToQString(LangText(LangKey::str_configuration)));
  EXPECT_EQ(menu->actions()[2]->text(), ToQString(LangText(LangKey::str_exit)));
}

TEST_F(MenuTest, TheNormalLookHasTheIconColumnAndTheIconAtThreeThree) {
  const QImage image = GrabImage(*menu);
  const QRect item = ItemRect(0);
  EXPECT_EQ(image.pixelColor(item.left(), item.top()), kMenuIconColumnColour);
  EXPECT_EQ(image.pixelColor(item.left() + 24, item.bottom()), kMenuIconColumnColour);
  EXPECT_EQ(image.pixelColor(item.left() + 25, item.top()), kMenuItemColour);
  EXPECT_EQ(image.pixelColor(item.right(), item.bottom()), kMenuItemColour);
  const QRect column(item.left(), item.top(), 25, 22);
  EXPECT_EQ(InkBox(image, column, kMenuIconColumnColour),
            IconBox("menu_config.png").translated(item.topLeft() + QPoint(3, 3)));
  // The text is black, in the part right of x 33.
  EXPECT_FALSE(InkBox(image, QRect(item.left() + 33, item.top(), 42, 22), kMenuItemColour).isNull());
  EXPECT_TRUE(InkBox(image, QRect(item.left() + 25, item.top(), 8, 22), kMenuItemColour).isNull());
}

TEST_F(MenuTest, TheHighlightedLookHasABlackBorderItsFillAndTheHotIconAtTwoTwo) {
  menu->setActiveAction(menu->actions()[2]);
  const QImage image = GrabImage(*menu);
  const QRect item = ItemRect(2);
  for (QPoint corner : {item.topLeft(), item.topRight(), item.bottomLeft(), item.bottomRight()}) {
    EXPECT_EQ(image.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
  }
  EXPECT_EQ(image.pixelColor(item.left() + 1, item.top() + 1), kMenuHighlightColour);
  EXPECT_EQ(image.pixelColor(item.left() + 24, item.bottom() - 1), kMenuHighlightColour);  // no column
  EXPECT_EQ(image.pixelColor(item.right() - 1, item.bottom() - 1), kMenuHighlightColour);
  const QRect inside(item.left() + 1, item.top() + 1, 24, 20);
  EXPECT_EQ(InkBox(image, inside, kMenuHighlightColour),
            IconBox("menu_exit_hot.png").translated(item.topLeft() + QPoint(2, 2)));
  // The text in the highlight's blue.
  const QRect text(item.left() + 33, item.top() + 1, 41, 20);
  bool blue = false;
  for (int y = text.top(); y <= text.bottom() && !blue; ++y) {
    for (int x = text.left(); x <= text.right() && !blue; ++x)
      blue = image.pixelColor(x, y) == kMenuHighlightTextColour;
  }
  EXPECT_TRUE(blue);
  // The other item keeps its normal look.
  EXPECT_EQ(image.pixelColor(ItemRect(0).topLeft()), kMenuIconColumnColour);
}

TEST_F(MenuTest, AChosenItemIsPostedToTheTaskWindowAsItsCommand) {
  scene.hosts = XEmbedTray(0x400001);
  tray.AddTrayIcon(taskWindow.Handle(), QIcon(), u"tip");
  tray.ShowMenu();
  menu = tray.Menu();
  ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }));
  const QPointer<CZomakMenu> shown = menu;
  QTest::mouseClick(menu, Qt::LeftButton, {}, ItemRect(2).center());
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, (std::vector<Posted>{{kWmCommand, kCmdExit, 0}}));
  // The menu exists only while it is shown.
  EXPECT_TRUE(PumpUntil([&] { return shown.isNull(); }));
  EXPECT_EQ(tray.Menu(), nullptr);
}

}  // namespace
}  // namespace j6
