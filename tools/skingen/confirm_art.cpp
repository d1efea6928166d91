// The rate and restore dialogs and the service's progress window.
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "tools/skingen/skin_style.h"
#include "tools/skingen/window_arts.h"

namespace j6::skingen {

namespace {

namespace cd = skin::confirm_dialog;

// The title bar holds the title text and the close button.
constexpr int kTitleHeight = std::max(cd::kTitleText.bottom, cd::kClose.bottom) + 2;

void PaintConfirmBackground(QPainter& p) {
  const QRectF window(0, 0, cd::kSize.width, cd::kSize.height);
  PaintDialogChrome(p, window, kTitleHeight);
  // The buttons stand on a strip of their own.
  const qreal strip = cd::kOk.top - 9;
  PaintGroove(p, 1, window.width() - 1, strip);
  FillGradient(p, QRectF(1, strip + 2, window.width() - 2, window.height() - strip - 3), QColor(26, 29, 35),
               QColor(22, 25, 30));
}

void AddConfirmButtons(WindowArt& art) {
  art.controls.push_back({cd::kClose, [](QPainter& p, const QRectF& r, Look look, bool) {
                            PaintWindowGlyphButton(p, r, look, WindowGlyph::kClose);
                          }});
  for (const skin::Rect& rect : {cd::kOk, cd::kCancel}) {
    art.controls.push_back(
        {rect, [](QPainter& p, const QRectF& r, Look look, bool) { PaintCommandFace(p, r, look); }});
  }
}

// A dial with its needle far to the right: how fast the keyboard reports.
void PaintGauge(QPainter& p, const QPointF& centre, qreal radius) {
  p.save();
  p.setPen(QPen(QColor(52, 58, 69), 3, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, 180 * 16);
  p.setPen(QPen(palette::kAccent, 3, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0, 50 * 16);
  p.setPen(QPen(QColor(80, 88, 102), 1.2));
  for (int i = 0; i <= 8; ++i) {
    const qreal a = M_PI - i * M_PI / 8;
    const QPointF dir(std::cos(a), -std::sin(a));
    p.drawLine(centre + dir * (radius - 9), centre + dir * (radius - 5));
  }
  const qreal needle = M_PI * 0.16;
  p.setPen(QPen(QColor(214, 219, 228), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre, centre + QPointF(std::cos(needle), -std::sin(needle)) * (radius - 8));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(214, 219, 228));
  p.drawEllipse(centre, 3.5, 3.5);
  p.restore();
}

// A warning sign: an amber triangle with an exclamation mark.
void PaintWarningSign(QPainter& p, const QRectF& box) {
  QPainterPath triangle;
  triangle.moveTo(box.center().x(), box.top() + 1);
  triangle.lineTo(box.right() - 1, box.bottom() - 1);
  triangle.lineTo(box.left() + 1, box.bottom() - 1);
  triangle.closeSubpath();
  p.save();
  p.setPen(QPen(palette::kAmberEdge, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QLinearGradient g(box.topLeft(), box.bottomLeft());
  g.setColorAt(0, palette::kAmberTop);
  g.setColorAt(1, palette::kAmberBottom);
  p.setBrush(g);
  p.drawPath(triangle);
  const qreal w = box.width() * 0.09;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(48, 30, 6));
  p.drawRoundedRect(QRectF(box.center().x() - w / 2, box.top() + box.height() * 0.34, w, box.height() * 0.34),
                    w / 2, w / 2);
  p.drawEllipse(QPointF(box.center().x(), box.top() + box.height() * 0.80), w * 0.62, w * 0.62);
  p.restore();
}

}  // namespace

WindowArt MakeRateArt() {
  namespace rd = skin::rate_dialog;
  WindowArt art;
  art.size = cd::kSize;
  art.background = [](QPainter& p) {
    PaintConfirmBackground(p);
    // The three choices sit in one groove, as a segmented switch.
    QRectF track = ToRectF(rd::kChoices.front()).united(ToRectF(rd::kChoices.back())).adjusted(-6, -5, 6, 5);
    PaintPanel(p, track, QColor(20, 22, 27), 6);
    PaintGauge(p, QPointF(cd::kSize.width - 62, rd::kMessageText.bottom - 2), 30);
  };
  AddConfirmButtons(art);
  for (size_t i = 0; i < rd::kChoices.size(); ++i) {
    const QString label = QStringLiteral("%1 Hz").arg(1000 / rd::kChoiceCodes[i]);
    art.controls.push_back({rd::kChoices[i], [label](QPainter& p, const QRectF& r, Look look, bool) {
                              QColor ink;
                              switch (look) {
                                case Look::kNormal:
                                  PaintCommandFace(p, r, look, 4);
                                  ink = palette::kLegend;
                                  break;
                                case Look::kOver:
                                  PaintCommandFace(p, r, look, 4);
                                  ink = palette::kLegendHot;
                                  break;
                                case Look::kDown: {
                                  const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
                                  FillGradient(p, b, palette::kAccentLight, palette::kAccent, 4);
                                  p.save();
                                  p.setPen(palette::kAccentDeep);
                                  p.drawRoundedRect(b, 4, 4);
                                  p.restore();
                                  ink = QColor(48, 20, 4);
                                  break;
                                }
                              }
                              DrawArtText(p, r, label, ink, ArtFont(12, QFont::Bold));
                            }});
  }
  return art;
}

WindowArt MakeRestoreArt() {
  namespace rs = skin::restore_dialog;
  WindowArt art;
  art.size = cd::kSize;
  art.background = [](QPainter& p) {
    PaintConfirmBackground(p);
    const qreal size = 54;
    const QRectF room(0, kTitleHeight, rs::kMessageText.left, cd::kOk.top - 9 - kTitleHeight);
    PaintWarningSign(p,
                     QRectF(room.center().x() - size / 2 + 4, rs::kMessageText.top - 16, size, size * 0.9));
  };
  AddConfirmButtons(art);
  return art;
}

WindowArt MakeProgressArt() {
  namespace pw = skin::progress_window;
  WindowArt art;
  art.size = pw::kSize;
  art.background = [](QPainter& p) {
    // The tip text is drawn from the top of its box in a small size; the title bar ends below its one line.
    constexpr int kTipBarHeight = 22;
    PaintDialogChrome(p, QRectF(0, 0, pw::kSize.width, pw::kSize.height), kTipBarHeight);
    const QRectF bar = ToRectF(pw::kBar);
    PaintWell(p, bar);
  };
  art.controls.push_back({pw::kBar, [](QPainter& p, const QRectF& r, Look look, bool) {
                            if (look == Look::kNormal) {
                              // The empty track: dark, with a faint scale.
                              FillGradient(p, r, QColor(12, 13, 16), QColor(24, 27, 32));
                              p.save();
                              p.setPen(QColor(34, 38, 45));
                              for (int i = 1; i < 10; ++i) {
                                const qreal x = std::round(r.left() + r.width() * i / 10) + 0.5;
                                p.drawLine(QPointF(x, r.top() + 3), QPointF(x, r.bottom() - 3));
                              }
                              p.restore();
                              return;
                            }
                            // The filled bar: orange with a glossy upper half and fine diagonal stripes.
                            FillGradient(p, r, palette::kAccentLight, QColor(206, 66, 10));
                            p.save();
                            p.setClipRect(r);
                            p.setPen(QPen(QColor(255, 255, 255, 28), 3));
                            for (qreal x = r.left() - r.height(); x < r.right(); x += 8) {
                              p.drawLine(QPointF(x, r.bottom()), QPointF(x + r.height(), r.top()));
                            }
                            p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2),
                                       QColor(255, 255, 255, 40));
                            p.restore();
                          }});
  return art;
}

}  // namespace j6::skingen
