#include "config/setting/dlg_mouse.h"

#include <algorithm>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"

namespace j6 {

CDlgMouse::CDlgMouse(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent)
    : CListChoicePage(services, keyCode, parent, "Mouse", kListId, skin::mouse_page::kList,
                      {LangKey::str_mouse_left, LangKey::str_mouse_right, LangKey::str_mouse_middle,
                       LangKey::str_mouse_pre, LangKey::str_mouse_next, LangKey::str_mouse_dbclick}) {}

void CDlgMouse::LoadSkin() {
  LoadPageSkins("Mouse");
}

void CDlgMouse::Apply() {
  const int line = Position();
  if (line < 0 || line >= static_cast<int>(kLineValues.size())) {
    WriteEntry(TypeDefault, 0, true);
  } else {
    WriteEntry(TypeMouse, kLineValues[static_cast<size_t>(line)], true);
  }
}

void CDlgMouse::ShowCurrent() {
  const KeyAssignment entry = Entry();
  if (entry.type != TypeMouse) {
    Choose(-1);
    return;
  }
  if (entry.value == 0) return;  // leaves the choice as it is
  const auto* found = std::find(kLineValues.begin(), kLineValues.end(), entry.value);
  Choose(found == kLineValues.end() ? -1 : static_cast<int>(found - kLineValues.begin()));
}

void CDlgMouse::PaintTexts(QPainter& painter) {
  DrawSkinText(painter, ToQString(LangText(LangKey::str_mouseinfo)), ToQRect(skin::mouse_page::kInfoText),
               kPageTextColour, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace j6
