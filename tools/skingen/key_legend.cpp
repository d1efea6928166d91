#include "tools/skingen/key_legend.h"

#include <array>
#include <utility>

namespace j6::skingen {

KeyLegend LegendFromTip(const QString& tip) {
  KeyLegend legend;
  static const std::array<std::pair<const char*, Arrow>, 4> kArrows{
      {{"Up", Arrow::kUp}, {"Down", Arrow::kDown}, {"Left", Arrow::kLeft}, {"Right", Arrow::kRight}}};
  for (const auto& [name, arrow] : kArrows) {
    if (tip == QLatin1String(name)) {
      legend.arrow = arrow;
      return legend;
    }
  }
  static const std::array<std::pair<const char*, Pictogram>, 4> kMediaKeys{{
      {"Media Play", Pictogram::kPlayPause},
      {"Mute", Pictogram::kMute},
      {"Volume Down", Pictogram::kVolumeDown},
      {"Volume Up", Pictogram::kVolumeUp},
  }};
  for (const auto& [name, pictogram] : kMediaKeys) {
    if (tip == QLatin1String(name)) {
      legend.pictogram = pictogram;
      return legend;
    }
  }

  QString text = tip.trimmed();
  // A modifier's side is told by its place on the picture.
  for (const char* side : {"Left ", "Right "}) {
    if (text.startsWith(QLatin1String(side)) && text.size() > int(qstrlen(side)))
      text = text.mid(qstrlen(side));
  }
  // Keypad keys are written in brackets in the layout; on the keypad itself the brackets say nothing.
  if (text.size() > 2 && text.startsWith(u'(') && text.endsWith(u')')) text = text.mid(1, text.size() - 2);
  static const std::array<std::pair<const char*, const char*>, 9> kShortForms{{
      {"Win Key Lock", "Win Lock"},
      {"Numlock", "Num Lock"},
      {"CapsLock", "Caps Lock"},
      {"Scroll Lock", "Scroll Lock"},
      {"PageUp", "PgUp"},
      {"PageDown", "PgDn"},
      {"Insert", "Ins"},
      {"Delete", "Del"},
      {"Mode Key", "Mode"},
  }};
  for (const auto& [longForm, shortForm] : kShortForms) {
    if (text == QLatin1String(longForm)) text = QLatin1String(shortForm);
  }
  legend.text = text;
  return legend;
}

}  // namespace j6::skingen
