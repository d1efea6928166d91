// Small vector pictures: the eighteen media and Internet functions, and the glyphs of the keyboard's
// arrow keys. Each is drawn in a 24 x 24 design grid scaled to the box it is given.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace j6::skingen {

// In the order of the media values 0..17.
enum class Pictogram {
  kPlayer,
  kPlayPause,
  kStop,
  kPrevious,
  kNext,
  kVolumeDown,
  kVolumeUp,
  kMute,
  kBack,
  kForward,
  kStopLoading,
  kRefresh,
  kFavourites,
  kSearch,
  kMail,
  kHome,
  kComputer,
  kCalculator,
};
inline constexpr int kPictogramCount = 18;

void PaintPictogram(QPainter& p, Pictogram pictogram, const QRectF& box, const QColor& ink);

enum class Arrow { kUp, kDown, kLeft, kRight };
void PaintArrowGlyph(QPainter& p, Arrow arrow, const QRectF& box, const QColor& ink);

}  // namespace j6::skingen
