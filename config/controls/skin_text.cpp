#include "config/controls/skin_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace j6 {

namespace {

void AddFontSubstitutes() {
  // fontconfig knows no alias for the desktop's dialog font name; the metric-compatible sans takes its
  // place as it does for "Arial".
  static const bool added = [] {
    QFont::insertSubstitution(QStringLiteral("MS Shell Dlg"), QStringLiteral("Liberation Sans"));
    return true;
  }();
  (void)added;
}

}  // namespace

QFont SkinFont(int cellHeight, int weight, const QString& family) {
  AddFontSubstitutes();
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  for (int size = std::max(cellHeight, 1);; --size) {
    font.setPixelSize(size);
    const QFontMetrics metrics(font);
    if (size == 1 || metrics.ascent() + metrics.descent() <= cellHeight) break;
  }
  return font;
}

void DrawSkinText(QPainter& painter, const QString& text, const QRect& rect, const QColor& colour,
                  Qt::Alignment alignment) {
  if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0) return;
  const QString line = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
  painter.save();
  painter.setPen(colour);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.drawText(rect, static_cast<int>(alignment) | Qt::TextSingleLine, line);
  painter.restore();
}

std::vector<QString> WrapSkinText(const QFont& font, const QString& text, int width, int maxLines) {
  std::vector<QString> lines;
  if (text.isEmpty() || width <= 0) return lines;
  const QFontMetrics metrics(font);
  maxLines = std::max(maxLines, 1);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (static_cast<int>(lines.size()) + 1 == maxLines) {
      // The last line that fits takes the rest of the text, cut to an ellipsis when it is more.
      const QString rest = text.mid(line.textStart()).simplified();
      lines.push_back(metrics.elidedText(rest, Qt::ElideRight, width));
      break;
    }
    lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

void DrawWrappedSkinText(QPainter& painter, const QString& text, const QRect& rect, const QColor& colour,
                         Qt::Alignment alignment) {
  if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0) return;
  const int lineHeight = painter.fontMetrics().height();
  const std::vector<QString> lines =
      WrapSkinText(painter.font(), text, rect.width(), rect.height() / std::max(lineHeight, 1));

  const int blockHeight = static_cast<int>(lines.size()) * lineHeight;
  int top = rect.top();
  if (alignment & Qt::AlignVCenter) top = rect.top() + (rect.height() - blockHeight) / 2;
  if (alignment & Qt::AlignBottom) top = rect.bottom() + 1 - blockHeight;
  const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;

  painter.save();
  painter.setPen(colour);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setClipRect(rect, Qt::IntersectClip);
  for (const QString& line : lines) {
    painter.drawText(QRect(rect.left(), top, rect.width(), lineHeight),
                     static_cast<int>(horizontal | Qt::AlignTop) | Qt::TextSingleLine, line);
    top += lineHeight;
  }
  painter.restore();
}

}  // namespace j6
