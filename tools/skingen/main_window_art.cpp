// The main window: a picture of the keyboard whose 92 keycaps are the key buttons, the profile row and the
// command buttons below it.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "tools/skingen/key_legend.h"
#include "tools/skingen/skin_style.h"
#include "tools/skingen/window_arts.h"

namespace j6::skingen {

namespace mw = skin::main_window;

namespace {

constexpr int kOutlineRadius = 14;

// The keyboard's case and key deck, a little larger than the block of keys they carry.
QRectF KeyBlock(const KeyLayout& layout) {
  QRectF block;
  for (const tagButtonPos& key : layout) {
    block = block.united(
        QRectF(key.rect.left, key.rect.top, key.rect.right - key.rect.left, key.rect.bottom - key.rect.top));
  }
  return block;
}

void PaintKeycap(QPainter& p, const QRectF& r, Look look, const KeyLegend& legend) {
  QColor skirtTop, skirtBottom, edge, capTop, capBottom, rim, ink;
  switch (look) {
    case Look::kNormal:
      skirtTop = QColor(33, 36, 43), skirtBottom = QColor(19, 21, 25), edge = QColor(5, 6, 8);
      capTop = QColor(60, 65, 76), capBottom = QColor(45, 49, 58), rim = QColor(78, 84, 97);
      ink = palette::kLegend;
      break;
    case Look::kOver:
      skirtTop = QColor(52, 57, 67), skirtBottom = QColor(35, 39, 46), edge = QColor(110, 120, 138);
      capTop = QColor(92, 100, 117), capBottom = QColor(70, 77, 90), rim = QColor(150, 160, 178);
      ink = palette::kLegendHot;
      break;
    case Look::kDown:
      // An assigned key glows orange.
      skirtTop = QColor(196, 70, 14), skirtBottom = QColor(132, 42, 6), edge = QColor(70, 22, 3);
      capTop = QColor(255, 146, 70), capBottom = QColor(238, 94, 26), rim = QColor(255, 196, 150);
      ink = QColor(48, 20, 4);
      break;
  }
  const QRectF skirt = r.adjusted(0.5, 0.5, -0.5, -0.5);
  FillGradient(p, skirt, skirtTop, skirtBottom, 3.5);
  p.save();
  p.setPen(QPen(edge, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(skirt, 3.5, 3.5);
  p.restore();
  const qreal sink = look == Look::kDown ? 1 : 0;
  const QRectF cap = r.adjusted(3, 2 + sink, -3, -5 + sink);
  FillGradient(p, cap, capTop, capBottom, 3);
  p.save();
  p.setPen(QPen(rim, 1));
  p.drawLine(QPointF(cap.left() + 2.5, cap.top() + 0.5), QPointF(cap.right() - 2.5, cap.top() + 0.5));
  p.restore();

  if (legend.arrow) {
    const qreal s = 4.5;
    PaintArrowGlyph(p, *legend.arrow, QRectF(cap.center().x() - s, cap.center().y() - s, 2 * s, 2 * s), ink);
    return;
  }
  if (legend.pictogram) {
    const qreal s = std::min(cap.width(), cap.height()) - 2;
    PaintPictogram(p, *legend.pictogram, QRectF(cap.center().x() - s / 2, cap.center().y() - s / 2, s, s),
                   ink);
    return;
  }
  const bool character = legend.text.size() <= 2;
  const QRectF room = cap;
  QString text = legend.text;
  const auto widest = [&](const QFont& f) {
    qreal w = 0;
    for (const QString& line : text.split(u'\n')) w = std::max(w, QFontMetricsF(f).horizontalAdvance(line));
    return w;
  };
  QFont font;
  if (character) {
    // Punctuation is small in any face; it gets a larger size than letters and digits.
    const bool punctuation = !text.at(0).isLetterOrNumber();
    font = ArtFont(punctuation ? 16 : 12, QFont::Bold);
  } else {
    // Words in the regular face, else in the narrow one; a word that still does not fit breaks onto two
    // lines in a smaller size.
    const QFont candidates[] = {ArtFont(10), ArtFont(10, QFont::Normal, true)};
    const QFont broken[] = {ArtFont(9), ArtFont(9, QFont::Normal, true), ArtFont(8, QFont::Normal, true)};
    font = candidates[0];
    bool fits = false;
    for (const QFont& f : candidates) {
      if (widest(f) <= room.width()) {
        font = f;
        fits = true;
        break;
      }
    }
    if (!fits) {
      text.replace(u' ', u'\n');
      for (const QFont& f : broken) {
        font = f;
        if (widest(f) <= room.width()) break;
      }
    }
  }
  DrawArtText(p, room, text, ink, font, Qt::AlignCenter);
}

void PaintLogo(QPainter& p) {
  // A keycap-shaped badge with the model name, then the maker's name spaced out beside it.
  const QRectF badge(24, 26, 34, 34);
  FillGradient(p, badge.adjusted(0, 2, 0, 2), QColor(0, 0, 0, 90), QColor(0, 0, 0, 0), 7);
  FillGradient(p, badge, palette::kAccentLight, QColor(208, 70, 14), 7);
  p.save();
  p.setPen(QPen(palette::kAccentDeep, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  p.setPen(QPen(QColor(255, 200, 160), 1));
  p.drawLine(QPointF(badge.left() + 6, badge.top() + 1.5), QPointF(badge.right() - 6, badge.top() + 1.5));
  p.restore();
  QFont mark = ArtFont(17, QFont::Black);
  mark.setItalic(true);
  DrawArtText(p, badge.adjusted(0, 0, -1, 0), QStringLiteral("J6"), QColor(40, 16, 4), mark);

  QFont word = ArtFont(20, QFont::Bold);
  word.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  DrawArtText(p, QRectF(70, 25, 220, 22), QStringLiteral("J6"), QColor(214, 219, 228), word,
              Qt::AlignLeft | Qt::AlignVCenter);
  QFont maker = ArtFont(10, QFont::Bold);
  maker.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
  DrawArtText(p, QRectF(71, 47, 220, 14), QStringLiteral("ZOMAK"), palette::kAccent, maker,
              Qt::AlignLeft | Qt::AlignVCenter);
}

void PaintIndicators(QPainter& p, const KeyLayout& layout) {
  // Three lock lights above the navigation keys, each over the column of one key; unlit.
  std::vector<QRectF> columns;
  for (const char16_t* name : {u"Insert", u"Home", u"PageUp"}) {
    for (const tagButtonPos& key : layout) {
      if (key.tip == name)
        columns.emplace_back(key.rect.left, key.rect.top, key.rect.right - key.rect.left, 0);
    }
  }
  const QString marks[] = {QStringLiteral("1"), QStringLiteral("A"), QString()};
  // The lights stand in the top row of keys, which has no keys above the navigation block.
  const qreal y = KeyBlock(layout).top() + 7;
  for (size_t i = 0; i < columns.size() && i < 3; ++i) {
    const QPointF c(columns[i].center().x(), y);
    QRadialGradient g(c - QPointF(1, 1), 4);
    g.setColorAt(0, QColor(86, 94, 108));
    g.setColorAt(1, QColor(30, 33, 40));
    p.save();
    p.setPen(QPen(QColor(8, 9, 11), 1));
    p.setBrush(g);
    p.drawEllipse(c, 3.5, 3.5);
    p.restore();
    const QRectF label(c.x() - 8, y + 6, 16, 12);
    if (i < 2) {
      DrawArtText(p, label, marks[i], QColor(96, 104, 118), ArtFont(9, QFont::Bold));
    } else {
      PaintArrowGlyph(p, Arrow::kDown, QRectF(c.x() - 3, y + 8.5, 6, 6), QColor(96, 104, 118));
    }
  }
}

void PaintKeyboard(QPainter& p, const KeyLayout& layout) {
  const QRectF block = KeyBlock(layout);
  const QRectF deck = block.adjusted(-5, -6, 6, 8);
  const QRectF body = deck.adjusted(-6, -8, 6, 20);

  // Shadow under the case, then the case with a bevelled edge.
  for (int i = 6; i >= 1; --i) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 16));
    p.drawRoundedRect(body.adjusted(-i, -i + 3, i, i + 3), 12 + i, 12 + i);
    p.restore();
  }
  FillGradient(p, body, QColor(58, 63, 74), QColor(30, 33, 40), 12);
  p.save();
  p.setPen(QPen(QColor(6, 7, 9), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.setPen(QPen(QColor(98, 106, 121), 1));
  p.drawLine(QPointF(body.left() + 12, body.top() + 1.5), QPointF(body.right() - 12, body.top() + 1.5));
  p.restore();

  // The recessed deck the keys sit in.
  QLinearGradient deckFill(deck.topLeft(), deck.bottomLeft());
  deckFill.setColorAt(0, QColor(10, 11, 13));
  deckFill.setColorAt(1, QColor(19, 21, 25));
  p.save();
  p.setPen(QPen(QColor(4, 5, 6), 1));
  p.setBrush(deckFill);
  p.drawRoundedRect(deck.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  p.setPen(QPen(QColor(70, 76, 88), 1));
  p.drawLine(QPointF(deck.left() + 5, deck.bottom() + 0.5), QPointF(deck.right() - 5, deck.bottom() + 0.5));
  p.restore();

  // The model name engraved in the top strip, between the keyboard's own keys and the media keys.
  QFont engraved = ArtFont(15, QFont::Black);
  engraved.setItalic(true);
  engraved.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  const QRectF strip(block.left(), block.top(), block.width(), 30);
  DrawArtText(p, strip.translated(0, 1), QStringLiteral("J6"), QColor(0, 0, 0), engraved);
  DrawArtText(p, strip, QStringLiteral("J6"), QColor(52, 57, 67), engraved);
  PaintIndicators(p, layout);

  // The maker's name engraved in the front edge of the case.
  QFont maker = ArtFont(8, QFont::Bold);
  maker.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  const QRectF lip(body.left(), deck.bottom() + 1, body.width(), body.bottom() - deck.bottom() - 2);
  DrawArtText(p, lip.translated(0, 1), QStringLiteral("ZOMAK"), QColor(14, 16, 19), maker);
  DrawArtText(p, lip, QStringLiteral("ZOMAK"), QColor(84, 92, 106), maker);
}

void PaintBackground(QPainter& p, const KeyLayout& layout) {
  const QRectF window(0, 0, mw::kSize.width, mw::kSize.height);
  // The frame colour fills the whole image first, so the outline's edge blends with the frame only.
  p.fillRect(window, palette::kFrame);
  const QRectF inside = window.adjusted(1, 1, -1, -1);
  FillGradient(p, inside, palette::kFaceTop, palette::kFaceBottom, kOutlineRadius - 1);
  p.save();
  p.setPen(QPen(QColor(64, 70, 83), 1));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(kOutlineRadius + 2, 1.5), QPointF(window.right() - kOutlineRadius - 2, 1.5));
  p.restore();
  QLinearGradient accent(inside.topLeft(), inside.topRight());
  QColor clear = palette::kAccent;
  clear.setAlpha(0);
  accent.setColorAt(0, clear);
  accent.setColorAt(0.25, palette::kAccent);
  accent.setColorAt(0.75, palette::kAccent);
  accent.setColorAt(1, clear);
  p.fillRect(QRectF(kOutlineRadius + 2, 1, window.width() - 2 * kOutlineRadius - 4, 1), accent);

  PaintLogo(p);
  PaintKeyboard(p, layout);

  // The lower part: the window's own texts, the profile table and the command buttons.
  const QRectF picture = ToRectF(mw::kKeyboardPicture);
  PaintGroove(p, 12, window.width() - 12, picture.bottom() - 1);
  const QRectF headings(mw::kProfileHeadings.front().left, mw::kProfileHeadings.front().top,
                        mw::kProfileHeadings.back().right - mw::kProfileHeadings.front().left,
                        mw::kProfileHeadings.front().Height());
  const QRectF cells(mw::kProfileCells.front().left, mw::kProfileCells.front().top,
                     mw::kProfileCells.back().right - mw::kProfileCells.front().left,
                     mw::kProfileCells.front().Height());
  const QRectF table = headings.united(cells).adjusted(-3, -3, 3, 3);
  PaintPanel(p, table, QColor(22, 25, 30), 4);
  FillGradient(p, headings.adjusted(0, 0, 0, -1), QColor(38, 42, 50), QColor(30, 33, 40), 2);
  p.save();
  p.setPen(QColor(13, 14, 17));
  for (size_t i = 1; i < mw::kProfileHeadings.size(); ++i) {
    const qreal x = mw::kProfileHeadings[i].left - 0.5;
    p.drawLine(QPointF(x, headings.top() + 5), QPointF(x, headings.bottom() - 5));
  }
  p.restore();
}

}  // namespace

WindowArt MakeMainWindowArt(const KeyLayout& layout) {
  WindowArt art;
  art.size = mw::kSize;
  art.outlineRadius = kOutlineRadius;
  art.background = [layout](QPainter& p) { PaintBackground(p, layout); };

  for (const tagButtonPos& key : layout) {
    const KeyLegend legend = LegendFromTip(QString::fromStdU16String(key.tip));
    art.controls.push_back(
        {{key.rect.left, key.rect.top, key.rect.right, key.rect.bottom},
         [legend](QPainter& p, const QRectF& r, Look look, bool) { PaintKeycap(p, r, look, legend); }});
  }
  const std::pair<skin::Rect, WindowGlyph> glyphs[] = {{mw::kHelp, WindowGlyph::kHelp},
                                                       {mw::kMinimise, WindowGlyph::kMinimise},
                                                       {mw::kClose, WindowGlyph::kClose}};
  for (const auto& [rect, glyph] : glyphs) {
    // A named copy: clang does not capture structured bindings yet.
    art.controls.push_back({rect, [glyph = glyph](QPainter& p, const QRectF& r, Look look, bool) {
                              PaintWindowGlyphButton(p, r, look, glyph);
                            }});
  }
  for (size_t i = 0; i < mw::kProfileCells.size(); ++i) {
    const bool autoSwitch = i + 1 == mw::kProfileCells.size();
    art.controls.push_back(
        {mw::kProfileCells[i], [autoSwitch](QPainter& p, const QRectF& r, Look look, bool alt) {
           PaintTableCell(p, r, look);
           if (autoSwitch) PaintSwitch(p, r, look, alt);
         }});
  }
  for (const skin::Rect& rect : {mw::kRate, mw::kOk, mw::kCancel, mw::kApply, mw::kRestore}) {
    art.controls.push_back(
        {rect, [](QPainter& p, const QRectF& r, Look look, bool) { PaintCommandFace(p, r, look); }});
  }
  return art;
}

}  // namespace j6::skingen
