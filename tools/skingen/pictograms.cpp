#include "tools/skingen/pictograms.h"

#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace j6::skingen {

namespace {

constexpr qreal kGrid = 24;
constexpr qreal kStroke = 2;

void Outline(QPainter& p, const QColor& ink, qreal width = kStroke) {
  p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}

void Solid(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(ink);
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
  p.drawPolygon(QPolygonF({a, b, c}));
}

// A loudspeaker facing right, its cone ending at x 11.
void Speaker(QPainter& p, const QColor& ink) {
  Solid(p, ink);
  p.drawPolygon(QPolygonF({{2.5, 9}, {6.5, 9}, {11.5, 4.5}, {11.5, 19.5}, {6.5, 15}, {2.5, 15}}));
}

// An arrow with a shaft, pointing left (dir -1) or right (dir 1), inside a ring.
void RingArrow(QPainter& p, const QColor& ink, int dir) {
  Outline(p, ink, 1.8);
  p.drawEllipse(QPointF(12, 12), 10, 10);
  Outline(p, ink, 2.2);
  p.drawLine(QPointF(12 - 5.5 * dir, 12), QPointF(12 + 5.5 * dir, 12));
  p.drawPolyline(QPolygonF({{12 - 0.5 * dir, 7}, {12 + 5.5 * dir, 12}, {12 - 0.5 * dir, 17}}));
}

void Star(QPainter& p, const QColor& ink) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const qreal radius = (i % 2 == 0) ? 10.5 : 4.6;
    const qreal angle = -M_PI / 2 + i * M_PI / 5;
    star << QPointF(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
  }
  Solid(p, ink);
  p.drawPolygon(star);
}

}  // namespace

void PaintPictogram(QPainter& p, Pictogram pictogram, const QRectF& box, const QColor& ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(box.width() / kGrid, box.height() / kGrid);
  switch (pictogram) {
    case Pictogram::kPlayer:
      // A disc with a play mark: the player program itself.
      Outline(p, ink, 1.8);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      Solid(p, ink);
      Triangle(p, {9.5, 7}, {17, 12}, {9.5, 17});
      break;
    case Pictogram::kPlayPause:
      Solid(p, ink);
      Triangle(p, {2, 5}, {11, 12}, {2, 19});
      p.drawRect(QRectF(14, 5, 3, 14));
      p.drawRect(QRectF(19.5, 5, 3, 14));
      break;
    case Pictogram::kStop:
      Solid(p, ink);
      p.drawRoundedRect(QRectF(5, 5, 14, 14), 1.5, 1.5);
      break;
    case Pictogram::kPrevious:
      Solid(p, ink);
      p.drawRect(QRectF(3, 6, 2.6, 12));
      Triangle(p, {13.5, 6}, {5.5, 12}, {13.5, 18});
      Triangle(p, {21.5, 6}, {13.5, 12}, {21.5, 18});
      break;
    case Pictogram::kNext:
      Solid(p, ink);
      Triangle(p, {2.5, 6}, {10.5, 12}, {2.5, 18});
      Triangle(p, {10.5, 6}, {18.5, 12}, {10.5, 18});
      p.drawRect(QRectF(18.4, 6, 2.6, 12));
      break;
    case Pictogram::kVolumeDown:
      Speaker(p, ink);
      Outline(p, ink, 2.6);
      p.drawLine(QPointF(14.5, 12), QPointF(22.5, 12));
      break;
    case Pictogram::kVolumeUp:
      Speaker(p, ink);
      Outline(p, ink, 2.6);
      p.drawLine(QPointF(14.5, 12), QPointF(22.5, 12));
      p.drawLine(QPointF(18.5, 7.5), QPointF(18.5, 16.5));
      break;
    case Pictogram::kMute:
      Speaker(p, ink);
      Outline(p, ink, 2.2);
      p.drawLine(QPointF(15, 8.5), QPointF(22, 15.5));
      p.drawLine(QPointF(15, 15.5), QPointF(22, 8.5));
      break;
    case Pictogram::kBack:
      RingArrow(p, ink, -1);
      break;
    case Pictogram::kForward:
      RingArrow(p, ink, 1);
      break;
    case Pictogram::kStopLoading: {
      // An octagon with a cross, as a stop sign.
      QPolygonF octagon;
      for (int i = 0; i < 8; ++i) {
        const qreal angle = M_PI / 8 + i * M_PI / 4;
        octagon << QPointF(12 + 10.5 * std::cos(angle), 12 + 10.5 * std::sin(angle));
      }
      Outline(p, ink, 1.8);
      p.drawPolygon(octagon);
      Outline(p, ink, 2.4);
      p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
      p.drawLine(QPointF(8.5, 15.5), QPointF(15.5, 8.5));
      break;
    }
    case Pictogram::kRefresh: {
      Outline(p, ink, 2.2);
      p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
      // The arrowhead at the upper end of the arc, pointing along it.
      Solid(p, ink);
      Triangle(p, {13, 1.5}, {20.5, 4.2}, {14.4, 9.6});
      break;
    }
    case Pictogram::kFavourites:
      Star(p, ink);
      break;
    case Pictogram::kSearch:
      Outline(p, ink, 2.2);
      p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
      Outline(p, ink, 3.4);
      p.drawLine(QPointF(15, 15), QPointF(21, 21));
      break;
    case Pictogram::kMail:
      Outline(p, ink, 1.8);
      p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 1.5, 1.5);
      p.drawPolyline(QPolygonF({{3, 6.5}, {12, 13.5}, {21, 6.5}}));
      break;
    case Pictogram::kHome:
      Outline(p, ink, 2);
      p.drawPolyline(QPolygonF({{2.5, 12}, {12, 3.5}, {21.5, 12}}));
      p.drawPolyline(QPolygonF({{5.5, 10}, {5.5, 20.5}, {18.5, 20.5}, {18.5, 10}}));
      Solid(p, ink);
      p.drawRect(QRectF(10, 14, 4, 6.5));
      break;
    case Pictogram::kComputer:
      Outline(p, ink, 1.8);
      p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.2, 1.2);
      Solid(p, ink);
      p.drawRect(QRectF(10.5, 16.5, 3, 3));
      p.drawRoundedRect(QRectF(6.5, 19.5, 11, 2.2), 1, 1);
      break;
    case Pictogram::kCalculator: {
      Outline(p, ink, 1.8);
      p.drawRoundedRect(QRectF(4.5, 2, 15, 20), 2, 2);
      Solid(p, ink);
      p.drawRect(QRectF(7.5, 5, 9, 4));
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
          p.drawRect(QRectF(7.5 + col * 3.4, 11.2 + row * 3.4, 2.2, 2.2));
        }
      }
      break;
    }
  }
  p.restore();
}

void PaintArrowGlyph(QPainter& p, Arrow arrow, const QRectF& box, const QColor& ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.center());
  const qreal s = std::min(box.width(), box.height()) / 2;
  switch (arrow) {
    case Arrow::kUp:
      break;
    case Arrow::kRight:
      p.rotate(90);
      break;
    case Arrow::kDown:
      p.rotate(180);
      break;
    case Arrow::kLeft:
      p.rotate(270);
      break;
  }
  Solid(p, ink);
  Triangle(p, {0, -s}, {s * 0.95, s * 0.55}, {-s * 0.95, s * 0.55});
  p.restore();
}

}  // namespace j6::skingen
