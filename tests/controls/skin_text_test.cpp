// Fonts and text drawing of the skinned windows.
#include "config/controls/skin_text.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include "tests/support/gui_test_support.h"

namespace j6 {
namespace {

TEST(SkinFontTest, ArialIsTheMetricCompatibleSansAtTheLargestSizeThatFits) {
  for (const int cell : {12, 14, 16}) {
    const QFont font = SkinFont(cell, 300);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans")) << cell;
    const QFontMetrics metrics(font);
    EXPECT_LE(metrics.ascent() + metrics.descent(), cell);
    QFont larger = font;
    larger.setPixelSize(font.pixelSize() + 1);
    const QFontMetrics largerMetrics(larger);
    EXPECT_GT(largerMetrics.ascent() + largerMetrics.descent(), cell) << cell;
  }
  EXPECT_EQ(QFontInfo(SkinFont(12, 500, QStringLiteral("MS Shell Dlg"))).family(),
            QStringLiteral("Liberation Sans"));
}

TEST(WrapSkinTextTest, BreaksAtWordsAndEndsTheLastFittingLineInAnEllipsis) {
  const QFont font = SkinTextFont();
  const QFontMetrics metrics(font);
  const QString text = QStringLiteral("Give every key back its default function and forget every macro too?");
  const int width = 120;

  const auto all = WrapSkinText(font, text, width, 20);
  ASSERT_GE(all.size(), 3u);
  for (const QString& line : all) {
    EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_FALSE(line.endsWith(QChar(0x2026)));
  }
  EXPECT_EQ(all.front(), QStringLiteral("Give every key back"));

  const auto two = WrapSkinText(font, text, width, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], all[0]);
  EXPECT_TRUE(two[1].endsWith(QChar(0x2026)));
  EXPECT_LE(metrics.horizontalAdvance(two[1]), width);

  // A text that fits as it is has no ellipsis; a rectangle lower than a line still shows one line.
  EXPECT_EQ(WrapSkinText(font, QStringLiteral("Short"), width, 2),
            std::vector<QString>{QStringLiteral("Short")});
  EXPECT_EQ(WrapSkinText(font, text, width, 0).size(), 1u);
  EXPECT_TRUE(WrapSkinText(font, QString(), width, 3).empty());
}

TEST(DrawSkinTextTest, StaysInsideItsRectangle) {
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QImage blank = image;
  {
    QPainter painter(&image);
    painter.setFont(SkinTextFont());
    DrawSkinText(painter, QStringLiteral("A caption far too long for its small space"), QRect(10, 5, 60, 20),
                 Qt::black, Qt::AlignCenter);
    DrawWrappedSkinText(painter, QStringLiteral("Several words that need more than one line here"),
                        QRect(100, 5, 80, 30), Qt::black, Qt::AlignLeft | Qt::AlignTop);
  }
  const QRect single = testing::InkBounds(image.copy(0, 0, 95, 60), blank.copy(0, 0, 95, 60));
  EXPECT_TRUE(QRect(10, 5, 60, 20).contains(single)) << single.x() << "," << single.width();
  const QRect wrapped = testing::InkBounds(image.copy(95, 0, 105, 60), blank.copy(95, 0, 105, 60));
  EXPECT_TRUE(QRect(5, 5, 80, 30).contains(wrapped));
  EXPECT_GT(wrapped.height(), QFontMetrics(SkinTextFont()).height());  // two lines
}

}  // namespace
}  // namespace j6
