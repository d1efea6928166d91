#include "config/setting/region_dlg.h"

#include <QPainter>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"

namespace j6 {

CRegionDlg::CRegionDlg(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent)
    : QWidget(parent), m_services(services), m_keyCode(keyCode) {
  // Every page paints all of its surface, so nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFont(SkinTextFont());
  setFixedSize(ToQSize(skin::page::kSize));
}

void CRegionDlg::WriteEntry(uint32_t type, uint32_t value, bool notify) {
  Entry() = KeyAssignment{m_keyCode, type, value};
  if (notify) PostMessage(m_services.mainWindow, kKeyAssignedMessage, 0, m_keyCode);
}

void CRegionDlg::LoadPageSkins(const std::string& name) {
  m_skins = LoadSkinSet(m_services.exeDir, name);
}

void CRegionDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintSkinBackground(painter, m_skins.normal, rect());
  painter.setFont(font());
  PaintTexts(painter);
}

}  // namespace j6
