// The main of the GUI tests: the QApplication exists before the first test and lives until the last.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "config/controls/skin_image.h"

int main(int argc, char** argv) {
  // Never a window on the developer's desktop unless a test run asks for one.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  QApplication app(argc, argv);
  j6::EndPoolThreadsWhenIdle();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
