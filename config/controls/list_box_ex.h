// CListBoxEx: the owner-drawn list of the key assignment pages. Each line is a text with a kind that picks
// its icon (key press, key release, delay, or none); colours, line height and whether lines can be renamed
// in place are set by the page that owns the list.
//
// Notifications, posted to the owner (emitted from the event loop after the event that caused them):
//   0x465 (wParam the list's id, lParam 0)          the user changed the selection; a selection made by
//                                                    code is not reported;
//   0x464 (wParam the list's id, lParam the index)  a line was renamed in place.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QListWidget>

#include <cstdint>
#include <string>

#include "config/controls/config_messages.h"

class QLineEdit;

namespace j6 {

enum class ListItemKind : int { kText = 0, kKeyUp = 2, kKeyDown = 3, kDelay = 4 };

struct ListBoxColours {
  QColor text;
  QColor selectedText;
  QColor selectionFill;
  QColor background;  // invalid: the list has no brush of its own
};

class CListBoxEx final : public QListWidget {
  Q_OBJECT

 public:
  // The icons are read from exeDir + "skins/icon/".
  CListBoxEx(int controlId, const std::string& exeDir, QWidget* parent = nullptr);
  ~CListBoxEx() override;

  int ControlId() const { return m_controlId; }

  void SetItemHeight(int height);
  int ItemHeight() const { return m_itemHeight; }
  void SetColours(const ListBoxColours& colours);
  const ListBoxColours& Colours() const { return m_colours; }
  // Whether a double click opens the in-place editor on a line.
  void SetEditable(bool editable) { m_editable = editable; }

  // Closes an open editor without taking its text, appends the line and selects it.
  void AddItem(ListItemKind kind, const QString& text);
  ListItemKind ItemKind(int index) const;
  QString ItemText(int index) const;
  // Selection by code, -1 for none; reports nothing.
  void SetCurSel(int index);
  int GetCurSel() const;
  void ResetContent();

  // The open in-place editor, or nullptr.
  QLineEdit* InPlaceEditor() const { return m_editor; }
  // Ends the editor as Enter or a focus loss does: the text is taken and 0x464 posted.
  void CommitEdit();
  // Ends the editor as Escape does: the line is selected again, its text kept, nothing posted.
  void CancelEdit();

  // The rectangle of a line, in the list's own coordinates.
  QRect ItemRect(int index) const;

 signals:
  void ParentMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
  // The in-place editor opened (true) or closed (false).
  void Editing(bool open);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Delegate;
  friend class Delegate;

  void Post(uint32_t msg, uint64_t wParam, int64_t lParam);
  void OpenEditor(int index);
  void CloseEditor();
  void ApplyPalette();
  QPalette EditorPalette() const;
  const QImage& Icon(ListItemKind kind, bool selected) const;

  int m_controlId;
  int m_itemHeight = 20;
  bool m_editable = false;
  ListBoxColours m_colours;
  QImage m_icons[6];  // up, down, delay; normal then selected
  QLineEdit* m_editor = nullptr;
  int m_editedIndex = -1;
  int m_codeSelecting = 0;  // above 0 while the list selects by code
};

}  // namespace j6
