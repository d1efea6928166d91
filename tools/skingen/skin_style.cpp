#include "tools/skingen/skin_style.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace j6::skingen {

namespace {

QRectF Half(const QRectF& r) {
  return r.adjusted(0.5, 0.5, -0.5, -0.5);
}

void StrokeRounded(QPainter& p, const QRectF& r, const QColor& colour, qreal radius, qreal width = 1) {
  p.save();
  p.setPen(QPen(colour, width));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, radius, radius);
  p.restore();
}

void Line(QPainter& p, QPointF a, QPointF b, const QColor& colour, qreal width = 1) {
  p.save();
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(a, b);
  p.restore();
}

// A raised face: gradient fill, an outer line and a light line along the inside of its top edge.
void RaisedFace(QPainter& p, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom,
                const QColor& edge, const QColor& ridge) {
  const QRectF b = Half(r);
  FillGradient(p, b, top, bottom, radius);
  StrokeRounded(p, b, edge, radius);
  Line(p, {b.left() + radius, b.top() + 1}, {b.right() - radius, b.top() + 1}, ridge);
}

}  // namespace

QFont ArtFont(int pixelSize, QFont::Weight weight, bool narrow) {
  QFont font(narrow ? QStringLiteral("Liberation Sans Narrow") : QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  font.setHintingPreference(QFont::PreferVerticalHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void DrawArtText(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, const QFont& font,
                 int flags) {
  p.save();
  p.setFont(font);
  p.setPen(colour);
  p.drawText(r, flags, text);
  p.restore();
}

void FillGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom, qreal radius) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  if (radius > 0) {
    p.drawRoundedRect(r, radius, radius);
  } else {
    p.drawRect(r);
  }
  p.restore();
}

void PaintDialogChrome(QPainter& p, const QRectF& window, int titleHeight) {
  p.fillRect(window, palette::kFrame);
  const QRectF inside = window.adjusted(1, 1, -1, -1);
  FillGradient(p, inside, palette::kFaceTop, palette::kFaceBottom);
  const QRectF title(inside.left(), inside.top(), inside.width(), titleHeight - 1);
  FillGradient(p, title, palette::kTitleTop, palette::kTitleBottom);
  Line(p, {inside.left(), titleHeight - 0.5}, {inside.right(), titleHeight - 0.5}, palette::kSeparator);
  Line(p, {inside.left(), titleHeight + 0.5}, {inside.right(), titleHeight + 0.5}, QColor(46, 51, 60));
  // A thin orange line along the top, fading towards both ends.
  QLinearGradient accent(inside.topLeft(), inside.topRight());
  QColor clear = palette::kAccent;
  clear.setAlpha(0);
  accent.setColorAt(0, clear);
  accent.setColorAt(0.3, palette::kAccent);
  accent.setColorAt(0.7, palette::kAccent);
  accent.setColorAt(1, clear);
  p.fillRect(QRectF(inside.left(), inside.top(), inside.width(), 1), accent);
}

void PaintPanel(QPainter& p, const QRectF& r, const QColor& fill, qreal radius) {
  const QRectF b = Half(r);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(b, radius, radius);
  p.restore();
  StrokeRounded(p, b, palette::kShadow, radius);
  // The light lower edge makes the panel read as set into the face.
  Line(p, {b.left() + radius, b.bottom() + 1}, {b.right() - radius, b.bottom() + 1}, QColor(48, 53, 63));
}

void PaintWell(QPainter& p, const QRectF& inner, const QColor& fill) {
  p.fillRect(inner, fill);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(8, 9, 11));
  p.drawLine(QPointF(inner.left() - 1, inner.top() - 1), QPointF(inner.right(), inner.top() - 1));
  p.drawLine(QPointF(inner.left() - 1, inner.top() - 1), QPointF(inner.left() - 1, inner.bottom()));
  p.setPen(QColor(62, 68, 80));
  p.drawLine(QPointF(inner.left() - 1, inner.bottom()), QPointF(inner.right(), inner.bottom()));
  p.drawLine(QPointF(inner.right(), inner.top() - 1), QPointF(inner.right(), inner.bottom()));
  p.restore();
}

void PaintGroove(QPainter& p, qreal x0, qreal x1, qreal y) {
  Line(p, {x0, y + 0.5}, {x1, y + 0.5}, palette::kSeparator);
  Line(p, {x0, y + 1.5}, {x1, y + 1.5}, QColor(48, 53, 63));
}

void PaintCommandFace(QPainter& p, const QRectF& r, Look look, qreal radius) {
  switch (look) {
    case Look::kNormal:
      RaisedFace(p, r, radius, QColor(44, 48, 57), QColor(30, 33, 40), QColor(11, 12, 15),
                 QColor(66, 72, 85));
      break;
    case Look::kOver:
      RaisedFace(p, r, radius, QColor(68, 75, 89), QColor(47, 52, 62), QColor(112, 121, 139),
                 QColor(138, 147, 166));
      break;
    case Look::kDown: {
      const QRectF b = Half(r);
      FillGradient(p, b, palette::kAmberTop, palette::kAmberBottom, radius);
      StrokeRounded(p, b, palette::kAmberEdge, radius);
      // A shade under the top edge: the face is pushed in.
      Line(p, {b.left() + radius, b.top() + 1}, {b.right() - radius, b.top() + 1}, QColor(214, 140, 44));
      break;
    }
  }
}

void PaintAccentFace(QPainter& p, const QRectF& r, Look look, qreal radius) {
  if (look != Look::kDown) {
    PaintCommandFace(p, r, look, radius);
    return;
  }
  const QRectF b = Half(r);
  FillGradient(p, b, QColor(20, 22, 27), QColor(31, 34, 41), radius);
  StrokeRounded(p, b, palette::kAccent, radius);
  // An orange glow along the bottom: the mode or toggle is on.
  QColor glow = palette::kAccent;
  glow.setAlpha(110);
  Line(p, {b.left() + radius, b.bottom() - 1.5}, {b.right() - radius, b.bottom() - 1.5}, glow, 2);
}

void PaintTabFace(QPainter& p, const QRectF& r, Look look) {
  const qreal radius = 5;
  // Rounded at the top only: the rectangle reaches below the clip so the lower corners are cut off.
  const QRectF b = Half(r).adjusted(0, 0, 0, radius + 1);
  QColor top, bottom, edge, ridge;
  switch (look) {
    case Look::kNormal:
      top = QColor(41, 45, 54), bottom = QColor(30, 33, 40), edge = QColor(11, 12, 15),
      ridge = QColor(62, 68, 80);
      break;
    case Look::kOver:
      top = QColor(64, 71, 84), bottom = QColor(44, 49, 59), edge = QColor(100, 109, 126);
      ridge = QColor(138, 147, 166);
      break;
    case Look::kDown:
      top = palette::kPanel, bottom = palette::kPanel, edge = QColor(11, 12, 15), ridge = palette::kAccent;
      break;
  }
  FillGradient(p, b, top, bottom, radius);
  StrokeRounded(p, b, edge, radius);
  if (look == Look::kDown) {
    // The chosen tab carries an orange bar and opens into the page panel below it.
    p.fillRect(QRectF(b.left() + 2, r.top() + 1, b.width() - 4, 2), palette::kAccent);
  } else {
    Line(p, {b.left() + radius, r.top() + 1.5}, {b.right() - radius, r.top() + 1.5}, ridge);
    Line(p, {r.left(), r.bottom() - 0.5}, {r.right(), r.bottom() - 0.5}, QColor(11, 12, 15));
  }
}

void PaintWindowGlyphButton(QPainter& p, const QRectF& r, Look look, WindowGlyph glyph) {
  QColor ink = palette::kGlyph;
  const QRectF plate = Half(r);
  if (look == Look::kOver) {
    FillGradient(p, plate, QColor(72, 79, 94), QColor(52, 58, 69), 3);
    StrokeRounded(p, plate, QColor(118, 128, 146), 3);
    ink = palette::kGlyphHot;
  } else if (look == Look::kDown) {
    FillGradient(p, plate, palette::kAccentLight, palette::kAccent, 3);
    StrokeRounded(p, plate, palette::kAccentDeep, 3);
    ink = QColor(40, 18, 6);
  }
  const QPointF c = r.center();
  const qreal s = std::min(r.width(), r.height()) * 0.22;
  p.save();
  p.setPen(QPen(ink, 1.7, Qt::SolidLine, Qt::RoundCap));
  switch (glyph) {
    case WindowGlyph::kHelp: {
      QFont font = ArtFont(int(r.height() * 0.68), QFont::Bold);
      DrawArtText(p, r.adjusted(0, 0, 0, 1), QStringLiteral("?"), ink, font);
      break;
    }
    case WindowGlyph::kMinimise:
      p.drawLine(QPointF(c.x() - s - 1, c.y() + s), QPointF(c.x() + s + 1, c.y() + s));
      break;
    case WindowGlyph::kClose:
      p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
      p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
      break;
  }
  p.restore();
}

void PaintSwitch(QPainter& p, const QRectF& cell, Look look, bool on) {
  const qreal h = std::min<qreal>(13, cell.height() - 6);
  const qreal w = 2.4 * h;
  const QRectF track(cell.center().x() - w / 2, cell.center().y() - h / 2, w, h);
  p.save();
  if (on) {
    FillGradient(p, track, palette::kAccentLight, palette::kAccent, h / 2);
    StrokeRounded(p, track, palette::kAccentDeep, h / 2);
  } else {
    FillGradient(p, track, QColor(14, 16, 19), QColor(26, 29, 35), h / 2);
    StrokeRounded(p, track, look == Look::kOver ? QColor(120, 130, 148) : QColor(74, 81, 95), h / 2);
  }
  const qreal knob = h - 3;
  const qreal x = on ? track.right() - 1.5 - knob : track.left() + 1.5;
  const QRectF k(x, track.top() + 1.5, knob, knob);
  QRadialGradient g(k.center() - QPointF(knob / 5, knob / 5), knob);
  const QColor light =
      on ? QColor(255, 248, 240) : (look == Look::kOver ? QColor(200, 206, 218) : QColor(140, 148, 162));
  g.setColorAt(0, light);
  g.setColorAt(1, light.darker(135));
  p.setPen(QPen(on ? palette::kAccentDeep : QColor(12, 13, 16), 0.8));
  p.setBrush(g);
  p.drawEllipse(k);
  p.restore();
}

void PaintTableCell(QPainter& p, const QRectF& r, Look look) {
  switch (look) {
    case Look::kNormal:
      FillGradient(p, r, QColor(31, 35, 42), QColor(25, 28, 34));
      Line(p, {r.left() + 0.5, r.top()}, {r.left() + 0.5, r.bottom()}, QColor(40, 44, 53));
      break;
    case Look::kOver:
      FillGradient(p, r, QColor(54, 60, 72), QColor(41, 46, 55));
      Line(p, {r.left(), r.top() + 0.5}, {r.right(), r.top() + 0.5}, QColor(104, 113, 130));
      Line(p, {r.left() + 0.5, r.top()}, {r.left() + 0.5, r.bottom()}, QColor(66, 73, 86));
      break;
    case Look::kDown:
      FillGradient(p, r, QColor(58, 33, 23), QColor(42, 25, 19));
      Line(p, {r.left(), r.top() + 0.5}, {r.right(), r.top() + 0.5}, palette::kAccent);
      Line(p, {r.left(), r.bottom() - 0.5}, {r.right(), r.bottom() - 0.5}, palette::kAccentDeep);
      break;
  }
  // Dark lines at the right and lower edges separate the cell from its neighbours.
  Line(p, {r.right() - 0.5, r.top()}, {r.right() - 0.5, r.bottom()}, QColor(13, 14, 17));
  if (look != Look::kDown)
    Line(p, {r.left(), r.bottom() - 0.5}, {r.right(), r.bottom() - 0.5}, QColor(17, 19, 23));
}

}  // namespace j6::skingen
