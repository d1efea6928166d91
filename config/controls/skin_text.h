// Fonts and text drawing of the skinned windows. A font is given as the desktop's cell height and weight
// ("Arial", 14, 300); texts are drawn on one line with an ellipsis at the end, or word-wrapped over
// several lines with the ellipsis at the end of the last line that fits.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <string_view>
#include <vector>

class QPainter;

namespace j6 {

// The family by that name (fontconfig resolves "Arial" to the metric-compatible Liberation Sans; "MS Shell
// Dlg" is mapped the same way), at the largest pixel size whose ascent + descent fits cellHeight, with the
// weight on the usual 100..900 scale.
QFont SkinFont(int cellHeight, int weight, const QString& family = QStringLiteral("Arial"));

// The font of captions and texts of the skinned windows: "Arial", cell height 14, weight 300.
inline QFont SkinTextFont() {
  return SkinFont(14, 300);
}

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// One line in rect: alignment picks the horizontal place (left, centre, right) and the vertical one
// (top, centre, bottom); a text wider than rect ends in an ellipsis. Transparent background, the
// painter's current font.
void DrawSkinText(QPainter& painter, const QString& text, const QRect& rect, const QColor& colour,
                  Qt::Alignment alignment);

// The lines of text broken at word boundaries to width (a word wider than that is cut where it must
// be), at most maxLines of them (at least one); when the text needs more, the last ends in an ellipsis.
std::vector<QString> WrapSkinText(const QFont& font, const QString& text, int width, int maxLines);

// Word-wrapped lines in rect, as many as fit (at least one); when the text needs more, the last line that
// fits ends in an ellipsis. The horizontal alignment applies to each line, the vertical one to the block.
void DrawWrappedSkinText(QPainter& painter, const QString& text, const QRect& rect, const QColor& colour,
                         Qt::Alignment alignment);

}  // namespace j6
