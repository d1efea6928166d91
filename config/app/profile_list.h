// CProfileList: one row of the profile page, showing one slot in four cells (name, note, program,
// automatic switching). The name and the note are edited in place; the row's values live in its
// ProfileRow, which the page owns.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "config/controls/bitmap_btn_ex.h"
#include "config/controls/skinned_window.h"
#include "core/profile_row.h"
#include "core/profile_rules.h"

namespace j6 {

// The page's part in a row's work: selecting it, checking a new name, choosing a program.
struct ProfileListHost {
  std::function<void(class CProfileList&)> pressed;
  // Whether the row may take the name; false after telling the user why.
  std::function<bool(const class CProfileList&, const std::u16string& name)> acceptName;
  std::function<void(class CProfileList&)> chooseProgram;
};

class CProfileList : public QWidget {
  Q_OBJECT

 public:
  enum Cell { kName, kNote, kProgram, kAutoSwitch };

  // rowRect: the row's place on the page, where the cells cut their images from the page's skins.
  CProfileList(QWidget& page, int slot, ProfileRow& row, const SkinSet& skins, ProfileListHost host);

  int Slot() const { return m_slot; }
  ProfileRow& Row() { return m_row; }
  const ProfileRow& Row() const { return m_row; }
  bool IsSelected() const { return m_selected; }
  // Selected rows show all four cells pressed; a row that loses the selection commits its edits first.
  void SetSelected(bool selected);
  // The cells show the row's values again (after a load or an import).
  void ShowRow();
  // Starts editing the name or the note over its cell.
  void EditText(Cell cell);
  // Takes what the editors hold, where one is open.
  void CommitEdits();
  CBitmapBtnEx& CellButton(Cell cell) { return *m_cells[cell]; }
  QLineEdit* Editor(Cell cell) {
    return cell == kName ? m_nameEditor : cell == kNote ? m_noteEditor : nullptr;
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void OnNotify(QWidget* sender, uint32_t msg, uint64_t wParam);
  void OnCommand(QWidget* sender);
  void CommitEdit(Cell cell);
  int CellOf(const QWidget* sender) const;

  int m_slot;
  ProfileRow& m_row;
  ProfileListHost m_host;
  std::array<CBitmapBtnEx*, 4> m_cells{};
  QLineEdit* m_nameEditor = nullptr;
  QLineEdit* m_noteEditor = nullptr;
  QFont m_editorFont;
  bool m_selected = false;
};

}  // namespace j6
