#include "config/controls/skin_image.h"

#include <QFile>
#include <QImageReader>
#include <QThreadPool>

#include <vector>

#include "platform/log/log.h"

namespace j6 {

QImage LoadImageFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  QImage image;
  if (!image.loadFromData(bytes)) return {};
  return image;
}

struct SkinImage::Shared {
  std::string path;             // empty once decoded
  std::optional<QImage> image;  // set when decoded
  bool keyColourTransparent = false;
};

SkinImage::SkinImage(QImage image) : m_shared(std::make_shared<Shared>()) {
  m_shared->image = std::move(image);
}

SkinImage SkinImage::FromFile(const std::string& path) {
  SkinImage result;
  result.m_shared = std::make_shared<Shared>();
  QImageReader header(QString::fromStdString(path));
  header.setDecideFormatFromContent(true);
  if (header.canRead()) {
    result.m_shared->path = path;
  } else {
    result.m_shared->image = QImage();
  }
  return result;
}

const QImage& SkinImage::Image() const {
  static const QImage none;
  if (!m_shared) return none;
  if (!m_shared->image) {
    m_shared->image = LoadImageFile(m_shared->path);
    if (m_shared->image->isNull()) {
      log::Warning("skin %s cannot be decoded; the look is drawn without it", m_shared->path.c_str());
    } else if (m_shared->keyColourTransparent) {
      m_shared->image = KeyColourToTransparent(*m_shared->image);
    }
    m_shared->path.clear();
  }
  return *m_shared->image;
}

bool SkinImage::IsDecoded() const {
  return !m_shared || m_shared->image.has_value();
}

bool SkinImage::MayHaveImage() const {
  if (!m_shared) return false;
  return m_shared->image ? !m_shared->image->isNull() : true;
}

void SkinImage::MakeKeyColourTransparent() {
  if (!m_shared || m_shared->keyColourTransparent) return;
  m_shared->keyColourTransparent = true;
  if (m_shared->image) m_shared->image = KeyColourToTransparent(*m_shared->image);
}

bool CutImage(const QImage& source, int left, int top, int right, int bottom, QImage& target) {
  if (source.isNull()) return false;
  target = source.copy(left, top, right - left, bottom - top);
  return true;
}

QImage KeyColourToTransparent(const QImage& image) {
  if (image.isNull()) return {};
  // Through RGB32 first, so that alpha the file may hold plays no part, as in RegionFromBitmap.
  QImage pixels = image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
  constexpr QRgb key = qRgb(skin::kKeyColour.red, skin::kKeyColour.green, skin::kKeyColour.blue);
  for (int y = 0; y < pixels.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if ((row[x] & 0x00FFFFFFu) == (key & 0x00FFFFFFu)) row[x] = 0;
    }
  }
  return pixels;
}

std::optional<QRegion> RegionFromBitmap(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  // One pixel layout to scan, whatever the file held; alpha plays no part, as in a 32-bit device bitmap.
  const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  constexpr QRgb key = qRgb(skin::kKeyColour.red, skin::kKeyColour.green, skin::kKeyColour.blue);
  const auto isKey = [](QRgb pixel) { return (pixel & 0x00FFFFFFu) == (key & 0x00FFFFFFu); };

  // Runs are gathered in batches and each batch joins the result as one region: a union per run would
  // take time quadratic in the number of runs on a finely patterned image. The runs of a batch are
  // y-x sorted, one pixel high and never touch, which is what QRegion::setRects takes as it stands.
  constexpr size_t kBatch = 2000;
  std::vector<QRect> runs;
  runs.reserve(kBatch);
  QRegion result;
  const auto flush = [&] {
    if (runs.empty()) return;
    QRegion batch;
    batch.setRects(runs.data(), static_cast<int>(runs.size()));
    result = result.united(batch);
    runs.clear();
  };

  const int width = pixels.width();
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    int x = 0;
    while (x < width) {
      while (x < width && isKey(row[x])) ++x;
      const int start = x;
      while (x < width && !isKey(row[x])) ++x;
      if (x > start) {
        runs.emplace_back(start, y, x - start, 1);
        if (runs.size() == kBatch) flush();
      }
    }
  }
  flush();
  return result;
}

void EndPoolThreadsWhenIdle() {
  QThreadPool::globalInstance()->setExpiryTimeout(0);
}

}  // namespace j6
