#include "config/app/keyboard_view.h"

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"

namespace j6 {

bool CKeyboardView::IsAssigned(const CKeyAssignTable& table, uint8_t code) {
  const auto entry = table.Entries().find(code);
  if (entry == table.Entries().end()) return false;
  return entry->second.type >= 2 && entry->second.type <= 9;
}

void CKeyboardView::Create(QWidget& parent, const KeyLayout& layout, const SkinSet& skins,
                           const CKeyAssignTable& table) {
  m_layout = &layout;
  m_buttons.clear();
  for (const tagButtonPos& key : layout) {
    auto* button = new CGDIBitmapBtn(&parent);
    const skin::Rect rect{key.rect.left, key.rect.top, key.rect.right, key.rect.bottom};
    button->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    button->SetImages(skins.normal, skins.over, skins.down, skins.normal, rect);
    button->SetChecked(IsAssigned(table, key.code));
    button->SetTooltip(ToQString(key.tip));
    button->show();
    m_buttons.push_back(button);
  }
}

int CKeyboardView::IndexOfCode(uint8_t code) const {
  if (m_layout == nullptr) return -1;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    if ((*m_layout)[i].code == code) return static_cast<int>(i);
  }
  return -1;
}

void CKeyboardView::RefreshKey(uint8_t code, const CKeyAssignTable& table) {
  const int index = IndexOfCode(code);
  if (index < 0) return;
  Button(index).SetChecked(IsAssigned(table, code));
}

void CKeyboardView::RefreshAll(const CKeyAssignTable& table) {
  // Every key of the picture, so a key the table lacks cannot keep a stale look.
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    m_buttons[i]->SetChecked(IsAssigned(table, (*m_layout)[i].code));
  }
}

int CKeyboardView::IndexOf(const QWidget* sender) const {
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    if (m_buttons[i] == sender) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace j6
