// The keyboard view of the main window: one borderless skinned button over each of the 92 keys of the
// picture, placed from the key layout, showing its key pressed while the key has an assignment.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/skinned_window.h"
#include "core/key_assign_table.h"
#include "core/key_layout.h"

namespace j6 {

class CKeyboardView {
 public:
  // Whether an entry counts as assigned: only the assignment types 2..9 do, so an entry of a type no page
  // writes (a damaged table) never looks assigned, whether at creation or at a refresh.
  static bool IsAssigned(const CKeyAssignTable& table, uint8_t code);
  // The two keys whose function cannot be changed; a click on them opens nothing.
  static bool IsFixedKey(uint8_t code) { return code == 0xC1 || code == 0xC4; }

  // Creates the buttons, children of parent, with the window's skins cut to each key.
  void Create(QWidget& parent, const KeyLayout& layout, const SkinSet& skins, const CKeyAssignTable& table);
  // One key's look brought up to date; a code that is not one of the layout's keys changes nothing.
  void RefreshKey(uint8_t code, const CKeyAssignTable& table);
  // Every key of the layout.
  void RefreshAll(const CKeyAssignTable& table);

  // The index of the key button that sent a command, or -1.
  int IndexOf(const QWidget* sender) const;
  // The index of the first layout record with the code, or -1.
  int IndexOfCode(uint8_t code) const;
  int Count() const { return static_cast<int>(m_buttons.size()); }
  CGDIBitmapBtn& Button(int index) { return *m_buttons.at(static_cast<size_t>(index)); }
  uint8_t Code(int index) const { return (*m_layout)[static_cast<size_t>(index)].code; }

 private:
  const KeyLayout* m_layout = nullptr;
  std::vector<CGDIBitmapBtn*> m_buttons;  // owned by the parent window
};

}  // namespace j6
