// The progress bar's arithmetic, including the ranges and sizes that would divide by zero.
#include "config/controls/progress_fill.h"

#include <gtest/gtest.h>

#include <climits>

namespace j6 {
namespace {

TEST(ProgressFillTest, FillsItsShareOfTheBar) {
  EXPECT_EQ(ProgressFillWidth(40, 0, 100, 261), 104);
  EXPECT_EQ(ProgressFillWidth(0, 0, 100, 261), 0);
  EXPECT_EQ(ProgressFillWidth(100, 0, 100, 261), 261);
  EXPECT_EQ(ProgressFillWidth(-5, -10, 10, 100), 25);
  EXPECT_EQ(ProgressFillWidth(INT_MAX, INT_MIN, INT_MAX, 1000), 1000);  // no overflow on wide ranges
}

TEST(ProgressFillTest, OutsideTheRangeOrWithoutRoomNothingIsFilled) {
  EXPECT_EQ(ProgressFillWidth(150, 0, 100, 261), 0);
  EXPECT_EQ(ProgressFillWidth(-1, 0, 100, 261), 0);
  EXPECT_EQ(ProgressFillWidth(5, 5, 5, 261), 0);   // empty range
  EXPECT_EQ(ProgressFillWidth(5, 10, 0, 261), 0);  // reversed range
  EXPECT_EQ(ProgressFillWidth(50, 0, 100, 0), 0);  // empty bar
  EXPECT_EQ(ProgressFillWidth(50, 0, 100, -3), 0);
}

TEST(ProgressFillTest, PositionUnderAPoint) {
  EXPECT_EQ(ProgressPositionAt(37, 37, 298, 0, 100), 0);
  EXPECT_EQ(ProgressPositionAt(37 + 261 / 2, 37, 298, 0, 100), 49);
  EXPECT_EQ(ProgressPositionAt(10, 37, 298, 0, 100), 0);     // left of the bar
  EXPECT_EQ(ProgressPositionAt(400, 37, 298, 0, 100), 100);  // right of it
  EXPECT_EQ(ProgressPositionAt(50, 37, 37, 0, 100), 0);      // empty bar
  EXPECT_EQ(ProgressPositionAt(50, 37, 298, 7, 7), 7);       // empty range
}

}  // namespace
}  // namespace j6
