// What a keycap of the keyboard picture shows, derived from the key's tooltip in the layout file: a
// shortened text (keypad keys lose their brackets, sided modifiers their side), an arrow, or the picture of
// a media key.
#pragma once

#include <QString>
#include <optional>

#include "tools/skingen/pictograms.h"

namespace j6::skingen {

struct KeyLegend {
  QString text;  // may hold a blank where the text may break onto a second line
  std::optional<Arrow> arrow;
  std::optional<Pictogram> pictogram;
};

KeyLegend LegendFromTip(const QString& tip);

}  // namespace j6::skingen
