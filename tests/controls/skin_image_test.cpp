// Reading skin images, cutting them, and the outline a window takes from its normal image.
#include "config/controls/skin_image.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace j6 {
namespace {

const QRgb kKey = qRgb(215, 0, 255);

QImage Filled(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The pixels of the region, counted one by one, so the test does not depend on how the region is stored.
bool Covers(const QRegion& region, int x, int y) {
  return region.contains(QPoint(x, y));
}

TEST(LoadImageFileTest, ReadsABitmapWithItsSize) {
  QTemporaryDir dir;
  QImage image = Filled(QSize(7, 5), qRgb(1, 2, 3));
  image.setPixel(6, 4, kKey);
  const QString path = dir.filePath("Test_Normal.bmp");
  ASSERT_TRUE(image.save(path, "BMP"));
  const QImage loaded = LoadImageFile(path.toStdString());
  ASSERT_EQ(loaded.size(), QSize(7, 5));
  EXPECT_EQ(loaded.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(loaded.pixel(6, 4), kKey);  // colours come back exactly
}

TEST(LoadImageFileTest, MissingOrUndecodableFileGivesNoImage) {
  QTemporaryDir dir;
  const std::string garbage = dir.filePath("garbage.bmp").toStdString();
  std::ofstream(garbage) << "BM this is not a bitmap";
  for (const std::string& path :
       {dir.filePath("missing.bmp").toStdString(), garbage, dir.path().toStdString()}) {
    const QImage loaded = LoadImageFile(path);
    EXPECT_TRUE(loaded.isNull()) << path;
    EXPECT_EQ(loaded.width(), 0);
    EXPECT_EQ(loaded.height(), 0);
  }
}

TEST(CutImageTest, CopiesTheRectangle) {
  QImage source(10, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) source.setPixel(x, y, qRgb(x * 10, y * 10, 0));
  }
  QImage target;
  ASSERT_TRUE(CutImage(source, 2, 3, 6, 8, target));
  ASSERT_EQ(target.size(), QSize(4, 5));
  EXPECT_EQ(target.pixel(0, 0), qRgb(20, 30, 0));
  EXPECT_EQ(target.pixel(3, 4), qRgb(50, 70, 0));
}

TEST(CutImageTest, EmptySourceLeavesTheTargetAsItWas) {
  QImage target = Filled(QSize(3, 3), qRgb(9, 9, 9));
  EXPECT_FALSE(CutImage(QImage(), 0, 0, 2, 2, target));
  EXPECT_EQ(target.size(), QSize(3, 3));
  EXPECT_EQ(target.pixel(1, 1), qRgb(9, 9, 9));
}

TEST(RegionFromBitmapTest, NoImageGivesNoRegion) {
  EXPECT_FALSE(RegionFromBitmap(QImage()).has_value());
}

TEST(RegionFromBitmapTest, KeyPixelAtTheTopLeftIsTheOnlyHole) {
  QImage image = Filled(QSize(9, 6), qRgb(10, 20, 30));
  image.setPixel(0, 0, kKey);
  const auto region = RegionFromBitmap(image);
  ASSERT_TRUE(region.has_value());
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) EXPECT_EQ(Covers(*region, x, y), x != 0 || y != 0) << x << "," << y;
  }
  EXPECT_TRUE(region->xored(QRegion(0, 0, 9, 6).subtracted(QRegion(0, 0, 1, 1))).isEmpty());
}

TEST(RegionFromBitmapTest, ImageAllInTheKeyColourGivesAnEmptyRegion) {
  const auto region = RegionFromBitmap(Filled(QSize(12, 4), kKey));
  ASSERT_TRUE(region.has_value());
  EXPECT_TRUE(region->isEmpty());
}

TEST(RegionFromBitmapTest, OnlyTheExactKeyColourIsOutside) {
  // Colours one step away from the key in any channel, and the key with another alpha, are inside.
  QImage image(6, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgb(214, 0, 255));
  image.setPixel(1, 0, qRgb(215, 1, 255));
  image.setPixel(2, 0, qRgb(215, 0, 254));
  image.setPixel(3, 0, qRgba(215, 0, 255, 255));
  image.setPixel(4, 0, qRgb(216, 0, 255));
  image.setPixel(5, 0, kKey);
  const auto region = RegionFromBitmap(image);
  ASSERT_TRUE(region.has_value());
  EXPECT_TRUE(region->xored(QRegion(0, 0, 3, 1).united(QRegion(4, 0, 1, 1))).isEmpty());
}

TEST(RegionFromBitmapTest, ManyRunsGiveTheUnionOfAllOfThem) {
  // A checkerboard of single pixels: 200 x 60 pixels hold 6000 runs, three times a batch.
  constexpr int kWidth = 200;
  constexpr int kHeight = 60;
  QImage image = Filled(QSize(kWidth, kHeight), kKey);
  QRegion expected;
  for (int y = 0; y < kHeight; ++y) {
    QRegion row;
    for (int x = (y % 2); x < kWidth; x += 2) {
      image.setPixel(x, y, qRgb(0, 0, 0));
      row += QRect(x, y, 1, 1);
    }
    // Rows of wider runs too, so runs of different lengths meet across batch boundaries.
    if (y % 7 == 3) {
      image.setPixel(kWidth - 1, y, qRgb(0, 0, 0));
      image.setPixel(kWidth - 2, y, qRgb(0, 0, 0));
      row += QRect(kWidth - 2, y, 2, 1);
    }
    expected += row;
  }
  const auto region = RegionFromBitmap(image);
  ASSERT_TRUE(region.has_value());
  EXPECT_TRUE(region->xored(expected).isEmpty());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(Covers(*region, x, y), image.pixel(x, y) != kKey) << x << "," << y;
    }
  }
}

TEST(RegionFromBitmapTest, OutlineOfAShape) {
  // A window whose corners are cut off by the key colour.
  QImage image = Filled(QSize(20, 10), qRgb(200, 200, 200));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3 - y; ++x) {
      image.setPixel(x, y, kKey);
      image.setPixel(19 - x, y, kKey);
    }
  }
  const auto region = RegionFromBitmap(image);
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(region->boundingRect(), QRect(0, 0, 20, 10));
  EXPECT_FALSE(Covers(*region, 0, 0));
  EXPECT_FALSE(Covers(*region, 19, 1));
  EXPECT_TRUE(Covers(*region, 1, 2));
  EXPECT_TRUE(Covers(*region, 3, 0));
}

}  // namespace
}  // namespace j6
