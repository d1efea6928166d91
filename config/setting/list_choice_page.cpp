#include "config/setting/list_choice_page.h"

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"

namespace j6 {

CListChoicePage::CListChoicePage(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent,
                                 const std::string& skinName, int listId, const skin::Rect& listRect,
                                 const std::vector<LangKey>& lines)
    : CRegionDlg(services, keyCode, parent), m_list(new CListBoxEx(listId, services.exeDir, this)) {
  LoadPageSkins(skinName);
  m_list->setGeometry(ToQRect(listRect));
  m_list->SetItemHeight(18);
  m_list->SetColours({QColor(88, 95, 105), QColor(235, 85, 19), QColor(26, 18, 18), QColor(21, 24, 29)});
  m_list->SetEditable(false);
  for (const LangKey line : lines) m_list->AddItem(ListItemKind::kText, ToQString(LangText(line)));
  // Adding selects each new line; the page opens with nothing chosen.
  m_list->SetCurSel(-1);
  connect(m_list, &CListBoxEx::ParentMessage, this, &CListChoicePage::OnListMessage);
}

void CListChoicePage::OnListMessage(uint32_t msg, uint64_t wParam, int64_t) {
  if (msg == kListSelChangedMessage && wParam == static_cast<uint64_t>(m_list->ControlId())) {
    m_position = m_list->GetCurSel();
  }
}

void CListChoicePage::Choose(int line) {
  m_position = line;
  m_list->SetCurSel(line);
}

void CListChoicePage::RestoreDefault() {
  Choose(-1);
  WriteEntry(TypeDefault, 0, false);
}

void CListChoicePage::ClearChoice() {
  Choose(-1);
}

}  // namespace j6
