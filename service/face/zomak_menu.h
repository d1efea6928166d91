// CZomakMenu: the tray icon's context menu, drawn by the service itself. Every item is 75 x 22 pixels
// with a 16 x 16 icon in a column of its own; the item under the pointer gets a black border around a
// light blue-grey fill and its "hot" icon. The chosen command reaches the command window as WM_COMMAND.
#pragma once

#include <QImage>
#include <QMenu>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/win/window_messages.h"

namespace j6 {

// Icon resources of the menu, by the numbers the items carry.
inline constexpr int kIconConfiguration = 129;
inline constexpr int kIconConfigurationHot = 130;
inline constexpr int kIconExit = 131;
inline constexpr int kIconExitHot = 132;

// What an owner-drawn item carries: its icon, its icon under the pointer, its text.
struct ZomakMenuItem {
  int normalIcon = 0;
  int highlightIcon = 0;
  QString text;
};

class CZomakMenu final : public QMenu {
 public:
  // exeDir ends with '/'; the icons are read from its folder "skins/icon".
  CZomakMenu(const std::string& exeDir, WindowHandle commandWindow, QWidget* parent = nullptr);

  QAction* AppendOwnerDrawn(uint32_t command, ZomakMenuItem item);
  void AppendSeparator();

  // The size of every owner-drawn item.
  static QSize MeasureItem();
  // Draws one item into rect (the item's own rectangle, right and bottom inclusive as QRect keeps them).
  void DrawItem(QPainter& painter, const QRect& rect, const ZomakMenuItem& item, bool selected) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_icons[4];  // 129..132
  std::map<const QAction*, ZomakMenuItem> m_items;
};

// The tray's menu: "open the configuration" (0x6000), a separator, "exit" (0x6001), in the language's
// texts.
std::unique_ptr<CZomakMenu> BuildTrayMenu(const std::string& exeDir, WindowHandle commandWindow);

// The same items as a plain menu, for a tray host that draws the icon's menu itself from what the icon
// exports over the bus: the texts and the normal icons, the same commands.
std::unique_ptr<QMenu> BuildExportedTrayMenu(const std::string& exeDir, WindowHandle commandWindow);

// The colours of the menu: the icon column, the rest of an item, the highlight's fill and its text.
inline const QColor kMenuIconColumnColour(219, 216, 209);
inline const QColor kMenuItemColour(249, 248, 247);
inline const QColor kMenuHighlightColour(177, 185, 207);
inline const QColor kMenuHighlightTextColour(0, 60, 145);

}  // namespace j6
