// skingen: draws every skin image of both programs from the geometry table and the key layout.
//
//   skingen --layout <ButtonPos.xml> --out <skins folder> [--review <folder>]
//
// --review also writes every image as PNG into a folder of its own, for looking at the art.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <string>

#include "tools/skingen/skin_files.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QString layoutPath, outDir, reviewDir;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--layout")) {
      layoutPath = args[i + 1];
    } else if (args[i] == QLatin1String("--out")) {
      outDir = args[i + 1];
    } else if (args[i] == QLatin1String("--review")) {
      reviewDir = args[i + 1];
    } else {
      break;
    }
  }
  if (layoutPath.isEmpty() || outDir.isEmpty()) {
    std::fprintf(stderr,
                 "usage: skingen --layout <ButtonPos.xml> --out <skins folder> [--review <folder>]\n");
    return 2;
  }
  const std::string error = j6::skingen::WriteSkins(layoutPath, outDir, reviewDir);
  if (!error.empty()) {
    std::fprintf(stderr, "skingen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
