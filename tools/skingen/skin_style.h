// The look shared by every skin: palette, fonts, window chrome, button faces, frames and small glyphs.
// The text colours the programs paint with are fixed elsewhere (dark greys, a light grey under the pointer,
// orange for chosen items, a near-black on pressed command buttons); these faces are chosen so each of
// them stays legible on the face it is drawn on.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "tools/skingen/skin_canvas.h"

namespace j6::skingen {

namespace palette {
inline const QColor kFrame{9, 10, 12};        // the outermost line of every window
inline const QColor kFaceTop{37, 41, 49};     // window face, top of its gradient
inline const QColor kFaceBottom{25, 28, 34};  // window face, bottom of its gradient
inline const QColor kTitleTop{44, 49, 58};    // title bars
inline const QColor kTitleBottom{31, 35, 42};
inline const QColor kPanel{28, 31, 38};   // content panels and pages
inline const QColor kWell{21, 24, 29};    // lists and text areas, as the lists paint themselves
inline const QColor kFieldInk{0, 0, 0};   // edit fields, which draw on black
inline const QColor kRidge{58, 64, 76};   // light edge of raised parts
inline const QColor kShadow{14, 16, 19};  // dark edge of raised parts
inline const QColor kSeparator{18, 20, 24};
inline const QColor kAccent{233, 85, 19};  // the orange of chosen items
inline const QColor kAccentLight{255, 138, 64};
inline const QColor kAccentDeep{150, 52, 10};
inline const QColor kAmberTop{255, 200, 104};  // pressed command buttons, under near-black captions
inline const QColor kAmberBottom{238, 152, 44};
inline const QColor kAmberEdge{140, 82, 14};
inline const QColor kLegend{176, 183, 196};  // labels drawn into the art (keycaps, rate choices)
inline const QColor kLegendHot{236, 239, 246};
inline const QColor kGlyph{118, 127, 142};  // window-control glyphs and pictograms at rest
inline const QColor kGlyphHot{226, 230, 238};
}  // namespace palette

// Liberation Sans (the metric twin of Arial) at a pixel size.
QFont ArtFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool narrow = false);

// Text centred (or aligned by flags) in a rectangle.
void DrawArtText(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, const QFont& font,
                 int flags = Qt::AlignCenter);

void FillGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom, qreal radius = 0);

// The face and frame of a whole dialog: frame line, face gradient, a title bar of the given height with a
// thin accent at its top.
void PaintDialogChrome(QPainter& p, const QRectF& window, int titleHeight);

// A recessed panel (content area of a dialog).
void PaintPanel(QPainter& p, const QRectF& r, const QColor& fill = palette::kPanel, qreal radius = 4);

// A sunken frame just outside a list, field or text area, with the inside filled as the control fills it.
void PaintWell(QPainter& p, const QRectF& inner, const QColor& fill = palette::kWell);

// A horizontal groove line (a dark line over a light one).
void PaintGroove(QPainter& p, qreal x0, qreal x1, qreal y);

// Button faces. A command face turns amber when pressed, for the near-black captions of pressed command
// buttons; an accent face stays dark and lights an orange edge, for the orange captions of tabs, modes
// and toggles; a tab face opens towards the page below it.
void PaintCommandFace(QPainter& p, const QRectF& r, Look look, qreal radius = 4);
void PaintAccentFace(QPainter& p, const QRectF& r, Look look, qreal radius = 4);
void PaintTabFace(QPainter& p, const QRectF& r, Look look);

enum class WindowGlyph { kHelp, kMinimise, kClose };
// A small caption-bar button: a glyph alone at rest, a lit plate under the pointer, an orange plate pressed.
void PaintWindowGlyphButton(QPainter& p, const QRectF& r, Look look, WindowGlyph glyph);

// The automatic-switching indicator: a small slide switch, off or on.
void PaintSwitch(QPainter& p, const QRectF& cell, Look look, bool on);

// A cell of a profile table: dark at rest, lit under the pointer, orange-edged when its row is chosen.
void PaintTableCell(QPainter& p, const QRectF& r, Look look);

}  // namespace j6::skingen
