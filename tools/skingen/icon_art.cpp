#include "tools/skingen/icon_art.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "config/controls/skin_geometry.h"
#include "tools/skingen/skin_style.h"

namespace j6::skingen {

namespace {

QImage Blank(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// An arrow pointing at (down) or away from (up) the key edge drawn under it: a key pressed or released.
QImage KeyEventIcon(bool press, const QColor& ink) {
  QImage image = Blank(skin::kListIconSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(2, 13, 12, 2), 1, 1);
  QPainterPath arrow;
  if (press) {
    arrow.addRect(QRectF(6.5, 1.5, 3, 5));
    arrow.moveTo(3, 6.5);
    arrow.lineTo(13, 6.5);
    arrow.lineTo(8, 11.5);
    arrow.closeSubpath();
  } else {
    arrow.addRect(QRectF(6.5, 6.5, 3, 5));
    arrow.moveTo(3, 6.5);
    arrow.lineTo(13, 6.5);
    arrow.lineTo(8, 1.5);
    arrow.closeSubpath();
  }
  arrow.setFillRule(Qt::WindingFill);
  p.drawPath(arrow);
  return image;
}

QImage DelayIcon(const QColor& ink) {
  QImage image = Blank(skin::kListIconSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(8, 8), 6.2, 6.2);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 8), QPointF(8, 4.2));
  p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
  return image;
}

// The program icon: an orange keycap carrying the model name; larger sizes set it on a dark tile.
QImage AppIcon(int size) {
  QImage image = Blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const qreal s = size;
  // Small sizes fill the image, leaving the rounded corners clear.
  QRectF cap(0.5, 0.5, s - 1, s - 1);
  if (size >= 48) {
    const QRectF tile(s * 0.02, s * 0.02, s * 0.96, s * 0.96);
    FillGradient(p, tile, QColor(58, 63, 74), QColor(22, 25, 30), s * 0.2);
    p.setPen(QPen(QColor(8, 9, 11), s / 64));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(s / 128, s / 128, -s / 128, -s / 128), s * 0.2, s * 0.2);
    cap = QRectF(s * 0.16, s * 0.14, s * 0.68, s * 0.72);
  }
  // The skirt of the keycap, then its top face.
  FillGradient(p, cap, QColor(196, 70, 14), QColor(120, 38, 6), cap.width() * 0.16);
  const QRectF top =
      cap.adjusted(cap.width() * 0.09, cap.height() * 0.05, -cap.width() * 0.09, -cap.height() * 0.16);
  FillGradient(p, top, QColor(255, 158, 84), palette::kAccent, top.width() * 0.14);
  QFont mark = ArtFont(std::max(6, int(top.height() * 0.62)), QFont::Black);
  mark.setItalic(true);
  mark.setHintingPreference(size < 48 ? QFont::PreferFullHinting : QFont::PreferNoHinting);
  DrawArtText(p, top.adjusted(0, 0, -top.width() * 0.04, 0), QStringLiteral("J6"), QColor(40, 14, 2), mark);
  return image;
}

QImage GearIcon(const QColor& ink) {
  QImage image = Blank(skin::tray_menu::kIconSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath gear;
  const QPointF c(8, 8);
  const int teeth = 8;
  for (int i = 0; i < teeth * 4; ++i) {
    // Each tooth: two points on the outer radius, then two on the root radius.
    const qreal a = (i - 0.5) * 2 * M_PI / (teeth * 4);
    const qreal radius = (i % 4 < 2) ? 7.6 : 5.6;
    const QPointF point = c + QPointF(std::cos(a), std::sin(a)) * radius;
    if (i == 0) {
      gear.moveTo(point);
    } else {
      gear.lineTo(point);
    }
  }
  gear.closeSubpath();
  gear.addEllipse(c, 2.4, 2.4);
  gear.setFillRule(Qt::OddEvenFill);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(gear);
  return image;
}

QImage PowerIcon(const QColor& ink) {
  QImage image = Blank(skin::tray_menu::kIconSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(2.5, 3, 11, 11), 125 * 16, 290 * 16);
  p.drawLine(QPointF(8, 1.5), QPointF(8, 7.5));
  return image;
}

}  // namespace

std::vector<IconArt> AllIcons() {
  // "normal" icons stand on the list's background, "select" icons on the dark red of a selected line.
  const QColor rest(138, 150, 168);
  const QColor chosen(245, 110, 44);
  // The tray menu is light; its highlighted line is a pale blue.
  const QColor menuInk(62, 70, 84);
  const QColor menuHot(206, 72, 14);
  return {
      {QStringLiteral("up_normal.png"), KeyEventIcon(false, rest)},
      {QStringLiteral("up_select.png"), KeyEventIcon(false, chosen)},
      {QStringLiteral("down_normal.png"), KeyEventIcon(true, rest)},
      {QStringLiteral("down_select.png"), KeyEventIcon(true, chosen)},
      {QStringLiteral("delay_normal.png"), DelayIcon(rest)},
      {QStringLiteral("delay_select.png"), DelayIcon(chosen)},
      {QStringLiteral("app.png"), AppIcon(128)},
      {QStringLiteral("app_48.png"), AppIcon(48)},
      {QStringLiteral("app_32.png"), AppIcon(32)},
      {QStringLiteral("app_16.png"), AppIcon(16)},
      {QStringLiteral("menu_config.png"), GearIcon(menuInk)},
      {QStringLiteral("menu_config_hot.png"), GearIcon(menuHot)},
      {QStringLiteral("menu_exit.png"), PowerIcon(menuInk)},
      {QStringLiteral("menu_exit_hot.png"), PowerIcon(QColor(196, 36, 28))},
  };
}

}  // namespace j6::skingen
