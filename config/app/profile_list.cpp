#include "config/app/profile_list.h"

#include <QMouseEvent>

#include <utility>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"

namespace j6 {

namespace {
// Normal, over and pressed: the profile orange on the dark cells, the usual colours otherwise.
const TextColours kCellColours{QColor(255, 85, 19), kExButtonColours.over, kExButtonColours.pressed};
}  // namespace

CProfileList::CProfileList(QWidget& page, int slot, ProfileRow& row, const SkinSet& skins,
                           ProfileListHost host)
    : QWidget(&page), m_slot(slot), m_row(row), m_host(std::move(host)), m_editorFont(SkinFont(14, 500)) {
  setObjectName(QStringLiteral("Pro%1").arg(slot));
  const skin::Rect rowRect = skin::profile_page::Row(slot);
  setGeometry(ToQRect(rowRect));
  for (size_t i = 0; i < m_cells.size(); ++i) {
    const skin::Rect& cell = skin::profile_page::kCells[i];
    auto* button = new CBitmapBtnEx(this);
    button->setGeometry(ToQRect(cell));
    button->SetImages(skins.normal, skins.normal2, skins.over, skins.down, skins.down2, skins.normal,
                      rowRect.left + cell.left, rowRect.top + cell.top, cell.Width(), cell.Height());
    button->SetTextColours(kCellColours);
    connect(button, &CSkinButton::Notify, this, &CProfileList::OnNotify);
    connect(button, &CSkinButton::Command, this, &CProfileList::OnCommand);
    m_cells[i] = button;
  }
  ShowRow();
}

int CProfileList::CellOf(const QWidget* sender) const {
  for (size_t i = 0; i < m_cells.size(); ++i) {
    if (m_cells[i] == sender) return static_cast<int>(i);
  }
  return -1;
}

void CProfileList::ShowRow() {
  m_cells[kName]->SetCaption(ToQString(m_row.Name()));
  m_cells[kNote]->SetCaption(ToQString(m_row.Note()));
  m_cells[kProgram]->SetCaption(ToQString(m_row.ProgramFileName()));
  m_cells[kAutoSwitch]->SetAlternate(m_row.AutoSwitch() != 0);
}

void CProfileList::SetSelected(bool selected) {
  if (!selected) CommitEdits();
  m_selected = selected;
  for (CBitmapBtnEx* cell : m_cells) cell->SetChecked(selected);
}

void CProfileList::OnNotify(QWidget* sender, uint32_t msg, uint64_t) {
  const int cell = CellOf(sender);
  if (cell < 0) return;
  if (msg == kButtonPressed) {
    if (m_host.pressed) m_host.pressed(*this);
  } else if (msg == kButtonDoubleClicked) {
    if (m_host.pressed) m_host.pressed(*this);
    if (cell == kName || cell == kNote) {
      EditText(static_cast<Cell>(cell));
    } else if (cell == kProgram && m_host.chooseProgram) {
      m_host.chooseProgram(*this);
    }
  }
}

void CProfileList::OnCommand(QWidget* sender) {
  CommitEdits();
  if (sender != m_cells[kAutoSwitch]) return;
  m_row.SetAutoSwitch(m_row.AutoSwitch() == 0);
  m_cells[kAutoSwitch]->SetAlternate(m_row.AutoSwitch() != 0);
}

void CProfileList::mousePressEvent(QMouseEvent* event) {
  CommitEdits();
  QWidget::mousePressEvent(event);
}

void CProfileList::EditText(Cell cell) {
  QLineEdit*& editor = cell == kName ? m_nameEditor : m_noteEditor;
  if (editor == nullptr) {
    editor = new QLineEdit(this);
    editor->setFrame(true);
  }
  editor->setMaxLength(static_cast<int>(kProfileTextLimit));
  editor->setFont(m_editorFont);
  editor->setGeometry(m_cells[cell]->geometry());
  editor->setText(m_cells[cell]->Caption());
  editor->show();
  m_cells[cell]->hide();
  editor->selectAll();
  editor->setFocus();
}

void CProfileList::CommitEdits() {
  CommitEdit(kName);
  CommitEdit(kNote);
}

void CProfileList::CommitEdit(Cell cell) {
  QLineEdit* editor = Editor(cell);
  if (editor == nullptr || !editor->isVisible()) return;
  const QString text = editor->text();
  // Hidden first: a message about a refused name must not find the editor still open and commit again.
  editor->hide();
  m_cells[cell]->show();
  if (text == m_cells[cell]->Caption()) return;
  const std::u16string value = text.toStdU16String();
  if (cell == kName) {
    if (m_host.acceptName && !m_host.acceptName(*this, value)) return;
    if (!m_row.Rename(value)) return;
  } else {
    m_row.SetNote(value);
  }
  m_cells[cell]->SetCaption(text);
}

}  // namespace j6
