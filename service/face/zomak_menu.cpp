#include "service/face/zomak_menu.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "config/controls/skin_geometry.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/skinned_window.h"
#include "service/task_messages.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

namespace tm = skin::tray_menu;

// Gives every item the owner-drawn size; a separator keeps the style's height.
class ZomakMenuStyle final : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type != CT_MenuItem) return base;
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator) {
      return QSize(tm::kItem.width, base.height());
    }
    return CZomakMenu::MeasureItem();
  }
};

const char* const kIconFiles[] = {"menu_config.png", "menu_config_hot.png", "menu_exit.png",
                                  "menu_exit_hot.png"};

}  // namespace

CZomakMenu::CZomakMenu(const std::string& exeDir, WindowHandle commandWindow, QWidget* parent)
    : QMenu(parent) {
  auto* style = new ZomakMenuStyle;
  style->setParent(this);
  setStyle(style);
  setAttribute(Qt::WA_OpaquePaintEvent);
  for (int i = 0; i < 4; ++i) m_icons[i] = LoadImageFile(SkinDir(exeDir) + "icon/" + kIconFiles[i]);
  QObject::connect(this, &QMenu::triggered, this, [commandWindow](QAction* action) {
    PostMessage(commandWindow, kWmCommand, action->data().toUInt(), 0);
  });
}

QAction* CZomakMenu::AppendOwnerDrawn(uint32_t command, ZomakMenuItem item) {
  QAction* action = addAction(item.text);
  action->setData(command);
  m_items[action] = std::move(item);
  return action;
}

void CZomakMenu::AppendSeparator() {
  addSeparator();
}

QSize CZomakMenu::MeasureItem() {
  return ToQSize(tm::kItem);
}

void CZomakMenu::DrawItem(QPainter& painter, const QRect& rect, const ZomakMenuItem& item,
                          bool selected) const {
  const auto icon = [this](int id) -> const QImage& {
    static const QImage none;
    return id >= kIconConfiguration && id <= kIconExitHot ? m_icons[id - kIconConfiguration] : none;
  };
  painter.save();
  QColor textColour = Qt::black;
  if (selected) {
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.fillRect(rect.adjusted(1, 1, -1, -1), kMenuHighlightColour);
    painter.drawImage(rect.topLeft() + QPoint(tm::kHighlightIconOffset.x, tm::kHighlightIconOffset.y),
                      icon(item.highlightIcon));
    textColour = kMenuHighlightTextColour;
  } else {
    painter.fillRect(QRect(rect.left(), rect.top(), tm::kIconColumnWidth, rect.height()),
                     kMenuIconColumnColour);
    painter.fillRect(QRect(QPoint(rect.left() + tm::kIconColumnWidth, rect.top()), rect.bottomRight()),
                     kMenuItemColour);
    painter.drawImage(rect.topLeft() + QPoint(tm::kNormalIconOffset.x, tm::kNormalIconOffset.y),
                      icon(item.normalIcon));
  }
  painter.setFont(SkinFont(14, 500));
  const QRect textRect(QPoint(rect.left() + tm::kTextLeft, rect.top()), rect.bottomRight());
  DrawSkinText(painter, item.text, textRect, textColour, Qt::AlignHCenter | Qt::AlignVCenter);
  painter.restore();
}

void CZomakMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kMenuItemColour);
  painter.setPen(QColor(160, 160, 160));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  for (QAction* action : actions()) {
    const QRect area = actionGeometry(action);
    if (action->isSeparator()) {
      const int middle = area.center().y();
      painter.setPen(QColor(160, 160, 160));
      painter.drawLine(area.left() + 1, middle, area.right() - 1, middle);
      painter.setPen(Qt::white);
      painter.drawLine(area.left() + 1, middle + 1, area.right() - 1, middle + 1);
      continue;
    }
    const auto item = m_items.find(action);
    if (item != m_items.end()) DrawItem(painter, area, item->second, action == activeAction());
  }
}

}  // namespace j6

namespace j6 {

std::unique_ptr<QMenu> BuildExportedTrayMenu(const std::string& exeDir, WindowHandle commandWindow) {
  auto menu = std::make_unique<QMenu>();
  const auto append = [&](uint32_t command, const char* iconFile, LangKey text) {
    QAction* action = menu->addAction(QIcon(QString::fromStdString(SkinDir(exeDir) + "icon/" + iconFile)),
                                      ToQString(LangText(text)));
    action->setData(command);
  };
  append(kCmdOpenConfiguration, "menu_config.png", LangKey::str_configuration);
  menu->addSeparator();
  append(kCmdExit, "menu_exit.png", LangKey::str_exit);
  QObject::connect(menu.get(), &QMenu::triggered, menu.get(), [commandWindow](QAction* action) {
    PostMessage(commandWindow, kWmCommand, action->data().toUInt(), 0);
  });
  return menu;
}

std::unique_ptr<CZomakMenu> BuildTrayMenu(const std::string& exeDir, WindowHandle commandWindow) {
  auto menu = std::make_unique<CZomakMenu>(exeDir, commandWindow);
  menu->AppendOwnerDrawn(kCmdOpenConfiguration, {kIconConfiguration, kIconConfigurationHot,
                                                 ToQString(LangText(LangKey::str_configuration))});
  menu->AppendSeparator();
  menu->AppendOwnerDrawn(kCmdExit, {kIconExit, kIconExitHot, ToQString(LangText(LangKey::str_exit))});
  return menu;
}

}  // namespace j6
