// The key assignment dialog, its five pages and the profile page. The pages are drawn in the colour of the
// dialog's page panel, so a page placed on the dialog reads as one surface with it.
#include <QPainterPath>

#include "tools/skingen/pictograms.h"
#include "tools/skingen/skin_style.h"
#include "tools/skingen/window_arts.h"

namespace j6::skingen {

namespace {

// The title bar holds the title, the edited key's name and the close button, and ends just above the tabs.
constexpr int kTitleHeight = skin::setting_dialog::kTabs.front().top - 1;

ControlPainter CommandFace() {
  return [](QPainter& p, const QRectF& r, Look look, bool) { PaintCommandFace(p, r, look); };
}

ControlPainter AccentFace() {
  return [](QPainter& p, const QRectF& r, Look look, bool) { PaintAccentFace(p, r, look, 3); };
}

ControlPainter CloseGlyph() {
  return [](QPainter& p, const QRectF& r, Look look, bool) {
    PaintWindowGlyphButton(p, r, look, WindowGlyph::kClose);
  };
}

void PaintPageFace(QPainter& p) {
  const QRectF page(0, 0, skin::page::kSize.width, skin::page::kSize.height);
  p.fillRect(page, palette::kPanel);
}

void PaintVerticalGroove(QPainter& p, qreal x, qreal y0, qreal y1) {
  p.save();
  p.setPen(palette::kSeparator);
  p.drawLine(QPointF(x + 0.5, y0), QPointF(x + 0.5, y1));
  p.setPen(QColor(48, 53, 63));
  p.drawLine(QPointF(x + 1.5, y0), QPointF(x + 1.5, y1));
  p.restore();
}

// An edit field draws on black; its frame lies inside its own rectangle, as the field sits tight against
// the toggle beside it.
void PaintField(QPainter& p, const skin::Rect& field) {
  PaintWell(p, ToRectF(field).adjusted(1, 1, -1, -1), palette::kFieldInk);
}

// The dialog's face: the title bar, a band behind the tabs and the panel the pages fill, into which the
// chosen tab opens.
void PaintSettingBackground(QPainter& p) {
  namespace sd = skin::setting_dialog;
  const QRectF window(0, 0, sd::kSize.width, sd::kSize.height);
  PaintDialogChrome(p, window, kTitleHeight);
  const qreal tabsBottom = sd::kTabs.front().bottom;
  // The band behind the tabs, darker than the face, and the page panel below it.
  FillGradient(p, QRectF(1, kTitleHeight + 1, window.width() - 2, tabsBottom - kTitleHeight - 1),
               QColor(21, 23, 28), QColor(25, 28, 33));
  const QRectF panel(1, tabsBottom, window.width() - 2, sd::kPageArea.bottom + 3 - tabsBottom);
  p.fillRect(panel, palette::kPanel);
  p.save();
  p.setPen(QColor(11, 12, 15));
  p.drawLine(QPointF(1, panel.bottom() - 0.5), QPointF(window.width() - 1, panel.bottom() - 0.5));
  p.setPen(QColor(48, 53, 63));
  p.drawLine(QPointF(1, panel.bottom() + 0.5), QPointF(window.width() - 1, panel.bottom() + 0.5));
  p.restore();
  // A faint ring around the area the pages fill.
  const QRectF area = ToRectF(sd::kPageArea).adjusted(-1.5, -1.5, 1.5, 1.5);
  p.save();
  p.setPen(QColor(22, 25, 30));
  p.drawRoundedRect(area, 3, 3);
  p.restore();
}

}  // namespace

WindowArt MakeSettingArt() {
  namespace sd = skin::setting_dialog;
  WindowArt art;
  art.size = sd::kSize;
  art.background = PaintSettingBackground;
  art.controls.push_back({sd::kClose, CloseGlyph()});
  for (const skin::Rect& tab : sd::kTabs) {
    art.controls.push_back(
        {tab, [](QPainter& p, const QRectF& r, Look look, bool) { PaintTabFace(p, r, look); }});
  }
  for (const skin::Rect& rect : {sd::kRestore, sd::kOk, sd::kCancel})
    art.controls.push_back({rect, CommandFace()});
  return art;
}

WindowArt MakeSingleCombArt() {
  namespace sc = skin::single_comb_page;
  WindowArt art;
  art.size = skin::page::kSize;
  art.background = [](QPainter& p) {
    PaintPageFace(p);
    // Two halves, each headed by its mode button: the single key on the left, combinations on the right.
    const qreal divider = (sc::kSingleCapture.right + sc::kNew.left) / 2.0 - 1;
    PaintVerticalGroove(p, divider, 8, skin::page::kSize.height - 8);
    PaintGroove(p, 12, divider - 8, sc::kSingleMode.bottom + 4);
    PaintGroove(p, divider + 10, skin::page::kSize.width - 12, sc::kComboMode.bottom + 4);
    PaintWell(p, ToRectF(sc::kSingleTextInvalidate));
    PaintWell(p, ToRectF(sc::kList));
    PaintWell(p, ToRectF(sc::kComboText));
  };
  for (const skin::Rect& rect : {sc::kSingleMode, sc::kComboMode})
    art.controls.push_back({rect, AccentFace()});
  for (const skin::Rect& rect : {sc::kSingleCapture, sc::kComboCapture, sc::kNew, sc::kDelete}) {
    art.controls.push_back({rect, CommandFace()});
  }
  return art;
}

WindowArt MakeMacroArt() {
  namespace mp = skin::macro_page;
  WindowArt art;
  art.size = skin::page::kSize;
  art.background = [](QPainter& p) {
    PaintPageFace(p);
    PaintWell(p, ToRectF(mp::kNameList));
    PaintWell(p, ToRectF(mp::kEventList));
    PaintField(p, mp::kLoopField);
    PaintField(p, mp::kDelayField);
    // The recording controls stand apart from the lists.
    const qreal divider = (mp::kEventList.right + mp::kSetDelay.left) / 2.0 - 1;
    PaintVerticalGroove(p, divider, 8, skin::page::kSize.height - 8);
    PaintGroove(p, mp::kSetDelay.left, mp::kRecord.right, (mp::kSetDelay.bottom + mp::kRecord.top) / 2.0 - 1);
  };
  for (const skin::Rect& rect : {mp::kLoopToggle, mp::kDelayToggle})
    art.controls.push_back({rect, AccentFace()});
  for (const skin::Rect& rect : {mp::kSetDelay, mp::kRecord, mp::kNew, mp::kDelete}) {
    art.controls.push_back({rect, CommandFace()});
  }
  return art;
}

WindowArt MakeBaseArt() {
  WindowArt art;
  art.size = skin::page::kSize;
  art.background = [](QPainter& p) {
    PaintPageFace(p);
    PaintWell(p, ToRectF(skin::base_page::kList));
  };
  return art;
}

namespace {

// A mouse seen from above beside the mouse page's list: narrower at the buttons, fuller at the palm.
void PaintMouseIllustration(QPainter& p, const QRectF& room) {
  const qreal h = room.height() * 0.84;
  const qreal w = h * 0.6;
  const QRectF body(room.center().x() - w / 2, room.center().y() - h / 2, w, h);
  const qreal cx = body.center().x();
  QPainterPath shell;
  shell.moveTo(cx, body.top());
  shell.cubicTo(body.right() - w * 0.08, body.top(), body.right(), body.top() + h * 0.18, body.right(),
                body.top() + h * 0.45);
  shell.cubicTo(body.right(), body.bottom() - h * 0.08, body.right() - w * 0.2, body.bottom(), cx,
                body.bottom());
  shell.cubicTo(body.left() + w * 0.2, body.bottom(), body.left(), body.bottom() - h * 0.08, body.left(),
                body.top() + h * 0.45);
  shell.cubicTo(body.left(), body.top() + h * 0.18, body.left() + w * 0.08, body.top(), cx, body.top());
  p.save();
  p.translate(0, 3);
  p.fillPath(shell, QColor(0, 0, 0, 70));
  p.translate(0, -3);
  QLinearGradient g(body.topLeft(), body.bottomRight());
  g.setColorAt(0, QColor(58, 64, 76));
  g.setColorAt(1, QColor(27, 30, 36));
  p.setPen(QPen(QColor(8, 9, 11), 1.2));
  p.setBrush(g);
  p.drawPath(shell);
  // The split between the buttons, the line behind them and the wheel.
  const qreal split = body.top() + h * 0.4;
  QPainterPath seam;
  seam.moveTo(body.left() + 2, split + 4);
  seam.quadTo(cx, split - 4, body.right() - 2, split + 4);
  p.setPen(QPen(QColor(12, 13, 16), 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawPath(seam);
  p.drawLine(QPointF(cx, body.top() + 1), QPointF(cx, split));
  p.setPen(QPen(QColor(96, 105, 121), 1));
  p.drawArc(QRectF(body.left() + 3, body.top() + 2, w - 6, h * 0.5), 62 * 16, 54 * 16);
  const QRectF wheel(cx - 3.5, body.top() + h * 0.12, 7, h * 0.16);
  p.setPen(QPen(QColor(10, 11, 14), 1));
  p.setBrush(QColor(233, 85, 19, 190));
  p.drawRoundedRect(wheel, 3.5, 3.5);
  p.restore();
}

}  // namespace

WindowArt MakeMouseArt() {
  namespace mo = skin::mouse_page;
  WindowArt art;
  art.size = skin::page::kSize;
  art.background = [](QPainter& p) {
    PaintPageFace(p);
    PaintWell(p, ToRectF(mo::kList));
    const QRectF room(mo::kList.right + 12, mo::kList.top, skin::page::kSize.width - mo::kList.right - 24,
                      mo::kList.Height());
    PaintMouseIllustration(p, room);
  };
  return art;
}

WindowArt MakeMediaArt() {
  namespace md = skin::media_page;
  WindowArt art;
  art.size = skin::page::kSize;
  art.background = [](QPainter& p) {
    PaintPageFace(p);
    // A rule after each section heading, out to the last button of the row.
    const qreal right = md::kButtons[7].right;
    PaintGroove(p, md::kInfoText1.right + 4, right, (md::kInfoText1.top + md::kInfoText1.bottom) / 2.0);
    PaintGroove(p, md::kInfoText2.right + 4, right, (md::kInfoText2.top + md::kInfoText2.bottom) / 2.0);
  };
  for (int i = 0; i < kPictogramCount; ++i) {
    const auto pictogram = static_cast<Pictogram>(i);
    art.controls.push_back(
        {md::kButtons[size_t(i)], [pictogram](QPainter& p, const QRectF& r, Look look, bool) {
           QColor ink;
           const QRectF tile = r.adjusted(0.5, 0.5, -0.5, -0.5);
           switch (look) {
             case Look::kNormal:
               PaintCommandFace(p, r, look, 5);
               ink = QColor(150, 158, 173);
               break;
             case Look::kOver:
               PaintCommandFace(p, r, look, 5);
               ink = palette::kLegendHot;
               break;
             case Look::kDown:
               // The chosen function lights up as an assigned key does.
               FillGradient(p, tile, palette::kAccentLight, palette::kAccent, 5);
               p.save();
               p.setPen(palette::kAccentDeep);
               p.drawRoundedRect(tile, 5, 5);
               p.restore();
               ink = QColor(48, 20, 4);
               break;
           }
           const qreal s = std::min(r.width(), r.height()) * 0.62;
           PaintPictogram(p, pictogram, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), ink);
         }});
  }
  return art;
}

namespace {

// Three cards fanned behind one another, the front one orange: the stored profiles.
void PaintProfileCards(QPainter& p, const QRectF& box) {
  const qreal w = box.width() * 0.72;
  const qreal h = box.height() * 0.78;
  const QColor faces[] = {QColor(62, 68, 80), QColor(88, 96, 110), palette::kAccent};
  for (int i = 0; i < 3; ++i) {
    const QRectF card(box.left() + i * (box.width() - w) / 2, box.top() + (2 - i) * (box.height() - h) / 2, w,
                      h);
    FillGradient(p, card, faces[i].lighter(115), faces[i], 3);
    p.save();
    p.setPen(QPen(QColor(10, 11, 14), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.restore();
  }
  // Lines of text on the front card.
  const QRectF front(box.right() - w, box.top(), w, h);
  p.save();
  p.setPen(QPen(QColor(60, 22, 4), 1.6, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 3; ++i) {
    const qreal y = front.top() + h * (0.32 + 0.2 * i);
    p.drawLine(QPointF(front.left() + 5, y), QPointF(front.right() - (i == 2 ? 12 : 5), y));
  }
  p.restore();
}

}  // namespace

WindowArt MakeProfileArt() {
  namespace pp = skin::profile_page;
  WindowArt art;
  art.size = pp::kSize;
  art.background = [](QPainter& p) {
    const QRectF window(0, 0, pp::kSize.width, pp::kSize.height);
    PaintDialogChrome(p, window, kTitleHeight);
    const skin::Rect first = pp::Row(0);
    const skin::Rect last = pp::Row(pp::kRowCount - 1);
    const QRectF headings(pp::kHeadings.front().left, pp::kHeadings.front().top,
                          pp::kHeadings.back().right - pp::kHeadings.front().left,
                          pp::kHeadings.front().Height());
    const QRectF table =
        headings.united(QRectF(first.left, first.top, first.Width(), last.bottom - first.top));
    PaintPanel(p, table.adjusted(-5, -5, 5, 5), QColor(22, 25, 30), 4);
    FillGradient(p, headings.adjusted(0, 0, 0, -1), QColor(38, 42, 50), QColor(30, 33, 40), 2);
    p.save();
    p.setPen(QColor(13, 14, 17));
    for (size_t i = 1; i < pp::kHeadings.size(); ++i) {
      const qreal x = pp::kHeadings[i].left - 0.5;
      p.drawLine(QPointF(x, headings.top() + 5), QPointF(x, headings.bottom() - 5));
    }
    p.restore();
    // Above the table, a stack of profile cards heading it.
    const QRectF cards(table.left() + 1, kTitleHeight + 10, 44, 32);
    PaintProfileCards(p, cards);
    PaintGroove(p, cards.right() + 12, window.width() - 14, cards.center().y());
  };
  for (int row = 0; row < pp::kRowCount; ++row) {
    const skin::Rect rowRect = pp::Row(row);
    for (size_t cell = 0; cell < pp::kCells.size(); ++cell) {
      const bool autoSwitch = cell + 1 == pp::kCells.size();
      art.controls.push_back({Offset(pp::kCells[cell], rowRect.left, rowRect.top),
                              [autoSwitch](QPainter& p, const QRectF& r, Look look, bool alt) {
                                PaintTableCell(p, r, look);
                                if (autoSwitch) PaintSwitch(p, r, look, alt);
                              }});
    }
  }
  art.controls.push_back({pp::kClose, CloseGlyph()});
  for (const skin::Rect& rect : {pp::kImport, pp::kExport, pp::kOk, pp::kCancel}) {
    art.controls.push_back({rect, CommandFace()});
  }
  return art;
}

}  // namespace j6::skingen
