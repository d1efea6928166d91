// Helpers of the GUI tests: an executable directory of the test's own (the data files beside it and skins
// the test generates), skins whose looks can be told apart pixel by pixel, and waiting for the event loop.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QWidget>

#include <string>

#include "tests/support/event_loop.h"
#include "tests/support/scratch_dir.h"

namespace j6::testing {

// Images of one window, one per look, each a colour of its own with a pattern that changes with the
// position, so two different cuts never look the same. No pixel is the key colour.
struct TestSkins {
  QImage normal;
  QImage over;
  QImage down;
  QImage normal2;
  QImage down2;
};
TestSkins MakeTestSkins(QSize size);

// Writes <name>_Normal.bmp, _Over.bmp, _Down.bmp (and _Normal2.bmp, _Down2.bmp) of MakeTestSkins into
// exeDir/skins, and returns them.
TestSkins WriteTestSkins(const std::string& exeDir, const std::string& name, QSize size,
                         bool withAlternates = false);

// Runs what the event loop has queued now (PumpUntil and PumpFor are in event_loop.h).
void PumpEvents();

// Shows the window and waits until it is exposed and active.
bool ShowActive(QWidget& window);

// The widget as it is drawn now, in one pixel format.
QImage Grab(QWidget& widget);

// The part of image under rect, in the same pixel format as Grab.
QImage Cut(const QImage& image, const QRect& rect);

// The smallest rectangle holding the pixels of image that differ from background by more than a little
// in some channel; null when there are none.
QRect InkBounds(const QImage& image, const QImage& background);

// Whether some pixel of image inside area is within tolerance of colour in every channel.
bool HasPixelNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 6);

// Counts the paint events a widget receives; a child of the widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget);
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace j6::testing
