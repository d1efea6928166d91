// Previews for reviewing the art: each window composed as the programs will show it, with some buttons
// under the pointer or pressed and the texts the programs paint at run time (English samples) drawn in
// their fixed colours. Written only with --review; nothing of it is shipped.
#pragma once

#include <QImage>
#include <QString>
#include <map>
#include <vector>

#include "core/key_layout.h"

namespace j6::skingen {

using SkinSet = std::map<QString, QImage>;

struct NamedImage {
  QString name;
  QImage image;
};

std::vector<NamedImage> MakePreviews(const SkinSet& skins, const KeyLayout& layout);

}  // namespace j6::skingen
