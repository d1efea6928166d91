#include "tools/skingen/skin_files.h"

#include <QDir>
#include <QImage>

#include "core/key_layout.h"
#include "tools/skingen/icon_art.h"
#include "tools/skingen/review_preview.h"
#include "tools/skingen/window_arts.h"

namespace j6::skingen {

namespace {

// The three looks of a window, and the two alternate looks where it has automatic-switching cells.
void AddWindow(SkinSet& skins, const QString& name, const WindowArt& art, bool alternates = false) {
  skins[name + QStringLiteral("_Normal.bmp")] = RenderWindow(art, Look::kNormal);
  skins[name + QStringLiteral("_Over.bmp")] = RenderWindow(art, Look::kOver);
  skins[name + QStringLiteral("_Down.bmp")] = RenderWindow(art, Look::kDown);
  if (alternates) {
    skins[name + QStringLiteral("_Normal2.bmp")] = RenderWindow(art, Look::kNormal, true);
    skins[name + QStringLiteral("_Down2.bmp")] = RenderWindow(art, Look::kDown, true);
  }
}

SkinSet DrawSkins(const KeyLayout& layout) {
  SkinSet skins;
  AddWindow(skins, QStringLiteral("5570K"), MakeMainWindowArt(layout), true);
  AddWindow(skins, QStringLiteral("Setting"), MakeSettingArt());
  AddWindow(skins, QStringLiteral("Single_Comb"), MakeSingleCombArt());
  AddWindow(skins, QStringLiteral("Macro"), MakeMacroArt());
  AddWindow(skins, QStringLiteral("Base"), MakeBaseArt());
  AddWindow(skins, QStringLiteral("Media"), MakeMediaArt());
  AddWindow(skins, QStringLiteral("Mouse"), MakeMouseArt());
  AddWindow(skins, QStringLiteral("Profile"), MakeProfileArt(), true);
  AddWindow(skins, QStringLiteral("Rate"), MakeRateArt());
  AddWindow(skins, QStringLiteral("Restore"), MakeRestoreArt());
  const WindowArt progress = MakeProgressArt();
  skins[QStringLiteral("Progress_Normal.png")] = RenderWindow(progress, Look::kNormal);
  skins[QStringLiteral("Progress_Over.png")] = RenderWindow(progress, Look::kOver);
  for (const IconArt& icon : AllIcons()) skins[QStringLiteral("icon/") + icon.name] = icon.image;
  return skins;
}

// The format follows the name's extension.
std::string Save(const QImage& image, const QString& path) {
  return image.save(path) ? std::string() : "cannot write " + path.toStdString();
}

}  // namespace

std::string WriteSkins(const QString& layoutPath, const QString& outDir, const QString& reviewDir) {
  KeyLayout layout{};
  if (const DataFileLoad keys = LoadKeyLayoutFile(layoutPath.toStdString(), layout); keys.count != kKeyCount)
    return keys.fault;
  if (!QDir().mkpath(outDir + QStringLiteral("/icon"))) return "cannot create " + outDir.toStdString();

  const SkinSet skins = DrawSkins(layout);
  for (const auto& [name, image] : skins) {
    if (std::string error = Save(image, outDir + u'/' + name); !error.empty()) return error;
  }
  if (reviewDir.isEmpty()) return {};

  if (!QDir().mkpath(reviewDir)) return "cannot create " + reviewDir.toStdString();
  for (const auto& [name, image] : skins) {
    QString png = name;
    png.replace(u'/', u'_');
    png = png.left(png.lastIndexOf(u'.')) + QStringLiteral(".png");
    if (std::string error = Save(image, reviewDir + u'/' + png); !error.empty()) return error;
  }
  for (const NamedImage& preview : MakePreviews(skins, layout)) {
    if (std::string error = Save(preview.image, reviewDir + u'/' + preview.name + QStringLiteral(".png"));
        !error.empty()) {
      return error;
    }
  }
  return {};
}

}  // namespace j6::skingen
