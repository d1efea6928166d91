#include "config/controls/skinned_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <utility>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/swallow_keys.h"
#include "platform/log/log.h"
#include "text/language_strings.h"

namespace j6 {

std::string SkinDir(const std::string& exeDir) {
  return exeDir + "skins/";
}

SkinSet LoadSkinSet(const std::string& exeDir, const std::string& name, SkinKind kind) {
  SkinSet set;
  std::string missing;
  const auto load = [&](SkinImage& target, const char* ending, bool now) {
    const std::string file = name + ending;
    const std::string path = SkinDir(exeDir) + file;
    target = now ? SkinImage(LoadImageFile(path)) : SkinImage::FromFile(path);
    if (!target.MayHaveImage()) missing += (missing.empty() ? "" : ", ") + file;
  };
  load(set.normal, "_Normal.bmp", true);
  load(set.over, "_Over.bmp", false);
  load(set.down, "_Down.bmp", false);
  if (kind == SkinKind::kWithAlternates) {
    load(set.normal2, "_Normal2.bmp", false);
    load(set.down2, "_Down2.bmp", false);
  }
  if (!missing.empty()) {
    log::Warning("skins missing or unreadable in %s: %s; the window is drawn plain", SkinDir(exeDir).c_str(),
                 missing.c_str());
  }
  return set;
}

bool ProgramPlacesWindows() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void CentreOnPrimaryScreen(QWidget& window) {
  // A compositor that places windows itself centres a new one or puts it by its own rule.
  if (!ProgramPlacesWindows()) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  window.move(area.left() + (area.width() - window.width()) / 2,
              area.top() + (area.height() - window.height()) / 2);
}

CSkinnedDialog::CSkinnedDialog(std::string exeDir, std::u16string busTitle, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_exeDir(std::move(exeDir)),
      m_messageWindow(std::move(busTitle), [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
        return OnBusMessage(msg, wParam, lParam);
      }) {
  // The bus title is a name for other code to find the window by; what the desktop shows (taskbars, task
  // switchers) is the program's name until the window gives its own caption.
  setWindowTitle(ToQString(LangText(LangKey::str_title)));
  // The paint covers every pixel, so nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFont(SkinTextFont());
  SwallowConfirmKeys::Install(*this);
}

CSkinnedDialog::~CSkinnedDialog() = default;

void CSkinnedDialog::LoadSkins(const std::string& name, skin::Size nominal, SkinKind kind, bool withMask) {
  m_skins = LoadSkinSet(m_exeDir, name, kind);
  // Without its image the window keeps the size its controls were laid out for, rather than none.
  const QSize size = m_skins.normal.isNull() ? ToQSize(nominal) : m_skins.normal.Image().size();
  setFixedSize(size);
  CentreOnPrimaryScreen(*this);
  if (withMask) {
    const std::optional<QRegion> outline = RegionFromBitmap(m_skins.normal);
    // An image all in the key colour would leave nothing to see or click: such a window stays square.
    if (outline && !outline->isEmpty()) {
      // The mask shapes input (and the window on X11); what is drawn outside the outline is transparent
      // too, since a compositor that ignores the shape (as on Wayland) shows the window's alpha. The
      // controls cut their looks from the same images, so none of them paints the key colour either.
      setMask(*outline);
      // No longer opaque: the surface starts transparent and the skin is drawn over it.
      setAttribute(Qt::WA_OpaquePaintEvent, false);
      setAttribute(Qt::WA_TranslucentBackground);
      for (SkinImage* image :
           {&m_skins.normal, &m_skins.over, &m_skins.down, &m_skins.normal2, &m_skins.down2}) {
        image->MakeKeyColourTransparent();
      }
    }
  }
}

int64_t CSkinnedDialog::OnBusMessage(uint32_t msg, uint64_t, int64_t) {
  if (msg == kWmClose) reject();
  return 0;
}

void CSkinnedDialog::PaintTexts(QPainter&) {}

void CSkinnedDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintSkinBackground(painter, m_skins.normal, rect());
  painter.setFont(font());
  PaintTexts(painter);
}

}  // namespace j6
