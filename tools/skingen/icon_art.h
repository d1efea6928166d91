// The small images with alpha: the event icons of the macro lists, the program icon in several sizes and the
// tray menu's icons.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace j6::skingen {

struct IconArt {
  QString name;  // file name inside skins/icon
  QImage image;
};

std::vector<IconArt> AllIcons();

}  // namespace j6::skingen
