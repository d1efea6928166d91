#include "tests/support/gui_test_support.h"

#include <QApplication>
#include <QEvent>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "config/controls/skinned_window.h"

namespace j6::testing {

namespace fs = std::filesystem;

namespace {

QImage Pattern(QSize size, QRgb base) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // Only the low six bits of each channel change, and no base has the key colour's high red bits.
      row[x] = qRgb(qRed(base) ^ ((x * 7) & 0x3F), qGreen(base) ^ ((y * 5) & 0x3F),
                    qBlue(base) ^ ((x + 3 * y) & 0x3F));
    }
  }
  return image;
}

}  // namespace

TestSkins MakeTestSkins(QSize size) {
  return {Pattern(size, qRgb(40, 120, 60)), Pattern(size, qRgb(60, 60, 160)),
          Pattern(size, qRgb(160, 100, 40)), Pattern(size, qRgb(100, 160, 100)),
          Pattern(size, qRgb(120, 40, 120))};
}

TestSkins WriteTestSkins(const std::string& exeDir, const std::string& name, QSize size,
                         bool withAlternates) {
  const TestSkins skins = MakeTestSkins(size);
  const std::string dir = SkinDir(exeDir);
  fs::create_directories(dir);
  const auto save = [&](const QImage& image, const char* ending) {
    image.save(QString::fromStdString(dir + name + ending), "BMP");
  };
  save(skins.normal, "_Normal.bmp");
  save(skins.over, "_Over.bmp");
  save(skins.down, "_Down.bmp");
  if (withAlternates) {
    save(skins.normal2, "_Normal2.bmp");
    save(skins.down2, "_Down2.bmp");
  }
  return skins;
}

void PumpEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  return QTest::qWaitForWindowActive(&window);
}

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Cut(const QImage& image, const QRect& rect) {
  return image.copy(rect).convertToFormat(QImage::Format_RGB32);
}

QRect InkBounds(const QImage& image, const QImage& background) {
  QRect bounds;
  const QImage a = image.convertToFormat(QImage::Format_RGB32);
  const QImage b = background.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < a.height() && y < b.height(); ++y) {
    for (int x = 0; x < a.width() && x < b.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
          std::abs(qBlue(p) - qBlue(q)) > 24) {
        bounds = bounds.united(QRect(x, y, 1, 1));
      }
    }
  }
  return bounds;
}

bool HasPixelNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) <= tolerance &&
          std::abs(p.green() - colour.green()) <= tolerance &&
          std::abs(p.blue() - colour.blue()) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

PaintCounter::PaintCounter(QWidget& widget) : QObject(&widget) {
  widget.installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Paint) ++count;
  return false;
}

}  // namespace j6::testing
