// The part the base-function and mouse pages share: a fixed list of functions in a CListBoxEx, one line
// chosen at a time (position -1 for none), learnt from the list's selection notification.
#pragma once

#include <vector>

#include "config/controls/list_box_ex.h"
#include "config/controls/skin_geometry.h"
#include "config/setting/region_dlg.h"
#include "text/language_strings.h"

namespace j6 {

class CListChoicePage : public CRegionDlg {
  Q_OBJECT

 public:
  int Position() const { return m_position; }
  CListBoxEx& List() { return *m_list; }

  // Nothing chosen, and the key unassigned at once (the main window writes it with its next save).
  void RestoreDefault() override;
  void ClearChoice() override;

 protected:
  CListChoicePage(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent,
                  const std::string& skinName, int listId, const skin::Rect& listRect,
                  const std::vector<LangKey>& lines);

  // Chooses a line by code (-1 none), without a notification.
  void Choose(int line);

 private:
  void OnListMessage(uint32_t msg, uint64_t wParam, int64_t lParam);

  std::string m_skinName;
  CListBoxEx* m_list;
  int m_position = -1;
};

}  // namespace j6
