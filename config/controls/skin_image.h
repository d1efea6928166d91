// Skin images: reading them, cutting a control's part out of a window's image, and turning a window's
// normal image into its outline.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <memory>
#include <optional>
#include <string>

#include "config/controls/skin_geometry.h"

namespace j6 {

// The whole file decoded (BMP skins, PNG icons). A file that cannot be read or decoded gives a null
// image, 0 x 0, which every control and window treats as "no image".
QImage LoadImageFile(const std::string& path);

// A skin image that may still be in its file: the looks a window shows only under the pointer, pressed
// or in its alternate state are decoded when first shown, so a window does not hold them all from the
// start. Copies share one image, decoded once. A QImage converts to an image that is there already.
class SkinImage {
 public:
  SkinImage() = default;
  SkinImage(QImage image);  // NOLINT(google-explicit-constructor): every QImage is a skin image
  // Read when first needed. Whether the file can be read at all is checked now, from its header.
  static SkinImage FromFile(const std::string& path);

  // The image, decoded on the first call; null when there is none or the file cannot be decoded.
  const QImage& Image() const;
  operator const QImage&() const { return Image(); }  // NOLINT(google-explicit-constructor)
  bool isNull() const { return Image().isNull(); }
  // Whether the image is known without reading the file: decoded, or known not to be there.
  bool IsDecoded() const;
  // Whether the file's header was readable (always true for an image given as a QImage that is not null).
  bool MayHaveImage() const;
  // From now on the image has its key-colour pixels transparent (KeyColourToTransparent), for this and
  // every copy of it: at once when it is decoded, else when it is.
  void MakeKeyColourTransparent();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

// Copies the (right - left) x (bottom - top) pixels at (left, top) of source into target. A null source
// leaves target as it was; returns whether target was replaced.
bool CutImage(const QImage& source, int left, int top, int right, int bottom, QImage& target);

// The pixels of the image that are not the key colour RGB(215,0,255), matched exactly, as a region: the
// union of the runs of such pixels in every row. A null image gives no region, so the window keeps its
// rectangular outline. Compare results by the pixels they cover (xored(...).isEmpty()): the region is
// built band by band and need not be stored in Qt's most compact form.
std::optional<QRegion> RegionFromBitmap(const QImage& image);

// The image with its key-colour pixels (matched exactly, as RegionFromBitmap does) made fully
// transparent and every other pixel as it was, fully opaque: what a window with an outline draws, so that
// the desktop shows nothing outside the outline whether it honours a window's shape (X11) or only its
// alpha (Wayland). A null image stays null.
QImage KeyColourToTransparent(const QImage& image);

// The plain face that stands in for a missing skin: light enough for the grey texts drawn on it.
inline QColor MissingSkinColour() {
  return QColor(232, 234, 237);
}

// A window's background: its normal skin at the origin, or the plain face when the skin is missing.
inline void PaintSkinBackground(QPainter& painter, const QImage& normal, const QRect& area) {
  if (normal.isNull()) {
    painter.fillRect(area, MissingSkinColour());
  } else {
    painter.drawImage(0, 0, normal);
  }
}

inline QRect ToQRect(const skin::Rect& rect) {
  return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}
inline QSize ToQSize(const skin::Size& size) {
  return QSize(size.width, size.height);
}

// Qt's shared thread pool scales and converts the large skin images and then keeps its threads for 30 s.
// A resident program gains nothing from idle threads, and a pool thread still ending while the program
// exits leaves its thread data behind, which the leak checker of the test builds reports now and then.
// Call once, after the application object exists: each pool thread then ends as soon as its job is done.
void EndPoolThreadsWhenIdle();

}  // namespace j6
