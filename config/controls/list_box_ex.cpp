#include "config/controls/list_box_ex.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QValidator>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/skinned_window.h"

namespace j6 {

namespace {

constexpr int kIconSize = 16;
constexpr int kTextIndent = 5;
constexpr int kEditorMaxLength = 10;
// The desktop's colour of an inactive window border, which a disabled list shows as its background.
const QColor kDisabledBackground(180, 180, 180);

int IconSlot(ListItemKind kind) {
  switch (kind) {
    case ListItemKind::kKeyUp:
      return 0;
    case ListItemKind::kKeyDown:
      return 1;
    case ListItemKind::kDelay:
      return 2;
    case ListItemKind::kText:
      break;
  }
  return -1;
}

// The editor's length limit holds for what is typed, as a limit set on a native edit box does: a longer
// name the line already had is shown whole and kept when left unchanged, and edits may shorten it, but
// none may make the text longer than the limit or than it already is.
class TypedLengthLimit final : public QValidator {
 public:
  TypedLengthLimit(int limit, QLineEdit& editor) : QValidator(&editor), m_limit(limit) {
    m_acceptedLength = editor.text().size();
    connect(&editor, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_acceptedLength = text.size(); });
  }

  State validate(QString& input, int&) const override {
    return input.size() <= m_limit || input.size() <= m_acceptedLength ? Acceptable : Invalid;
  }

 private:
  int m_limit;
  qsizetype m_acceptedLength = 0;
};

}  // namespace

class CListBoxEx::Delegate final : public QStyledItemDelegate {
 public:
  explicit Delegate(CListBoxEx& list) : QStyledItemDelegate(&list), m_list(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), m_list.m_itemHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ListBoxColours& colours = m_list.m_colours;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QRect area = option.rect;
    painter->save();
    if (selected) {
      painter->fillRect(area, colours.selectionFill.isValid() ? colours.selectionFill
                                                              : m_list.palette().color(QPalette::Highlight));
    } else if (colours.background.isValid()) {
      painter->fillRect(area, colours.background);
    }
    QColor textColour = selected ? colours.selectedText : colours.text;
    if (!textColour.isValid()) {
      textColour = m_list.palette().color(selected ? QPalette::HighlightedText : QPalette::Text);
    }
    if (!option.state.testFlag(QStyle::State_Enabled)) textColour = m_list.palette().color(QPalette::Dark);

    const auto kind = static_cast<ListItemKind>(index.data(Qt::UserRole).toInt());
    int textLeft = area.left() + kTextIndent;
    if (kind != ListItemKind::kText) {
      const QImage& icon = m_list.Icon(kind, selected);
      if (!icon.isNull()) {
        painter->drawImage(QRect(area.left() + kTextIndent, area.top(), kIconSize, kIconSize), icon);
      }
      textLeft = area.left() + kIconSize + 10;
    }
    painter->setFont(m_list.font());
    DrawSkinText(*painter, index.data(Qt::DisplayRole).toString(),
                 QRect(textLeft, area.top(), area.right() + 1 - textLeft, area.height()), textColour,
                 Qt::AlignLeft | Qt::AlignVCenter);
    painter->restore();
  }

 private:
  CListBoxEx& m_list;
};

CListBoxEx::CListBoxEx(int controlId, const std::string& exeDir, QWidget* parent)
    : QListWidget(parent), m_controlId(controlId) {
  setItemDelegate(new Delegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(true);
  setFocusPolicy(Qt::StrongFocus);
  setFont(SkinFont(14, 400));
  // The desktop's light scroll bar would stand out of the dark skins; a slim dark one in their tones.
  verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: rgb(30,34,40); width: 10px; margin: 0; }"
      "QScrollBar::handle:vertical { background: rgb(70,77,88); min-height: 16px; border-radius: 3px; }"
      "QScrollBar::handle:vertical:hover { background: rgb(96,104,117); }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));

  const std::string folder = SkinDir(exeDir) + "icon/";
  const char* names[] = {"up", "down", "delay"};
  for (int i = 0; i < 3; ++i) {
    m_icons[i] = LoadImageFile(folder + names[i] + "_normal.png");
    m_icons[i + 3] = LoadImageFile(folder + names[i] + "_select.png");
  }

  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (m_codeSelecting == 0) Post(kListSelChangedMessage, static_cast<uint64_t>(m_controlId), 0);
  });
  ApplyPalette();
}

CListBoxEx::~CListBoxEx() {
  // The editor's focus loss while it is torn down must not post into a list that is gone.
  if (m_editor != nullptr) m_editor->removeEventFilter(this);
}

void CListBoxEx::SetItemHeight(int height) {
  m_itemHeight = height;
  doItemsLayout();
}

void CListBoxEx::SetColours(const ListBoxColours& colours) {
  m_colours = colours;
  ApplyPalette();
  viewport()->update();
}

void CListBoxEx::ApplyPalette() {
  QPalette pal = palette();
  const QColor back =
      isEnabled() ? (m_colours.background.isValid() ? m_colours.background : palette().color(QPalette::Base))
                  : kDisabledBackground;
  pal.setColor(QPalette::Base, back);
  pal.setColor(QPalette::Window, back);
  setPalette(pal);
  setAutoFillBackground(true);
}

QPalette CListBoxEx::EditorPalette() const {
  // The edited line is the selected one, and the editor shows it in the selected line's colours: the
  // list's plain text colour is too faint on a dark list to read what is typed. The selection keeps the
  // desktop's highlight (which also draws the box's focus border), with the dark fill as its text, which
  // reads better on it than the desktop's white.
  const QPalette& own = palette();
  const QColor text =
      m_colours.selectedText.isValid() ? m_colours.selectedText : own.color(QPalette::HighlightedText);
  const QColor back =
      m_colours.selectionFill.isValid() ? m_colours.selectionFill : own.color(QPalette::Highlight);
  QPalette pal = own;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::Base, back);
    pal.setColor(group, QPalette::Window, back);
    pal.setColor(group, QPalette::HighlightedText, back);
  }
  return pal;
}

void CListBoxEx::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) ApplyPalette();
  QListWidget::changeEvent(event);
}

void CListBoxEx::AddItem(ListItemKind kind, const QString& text) {
  if (m_editor != nullptr) CloseEditor();
  auto* item = new QListWidgetItem(text);
  item->setData(Qt::UserRole, static_cast<int>(kind));
  ++m_codeSelecting;
  addItem(item);
  setCurrentItem(item);
  --m_codeSelecting;
}

ListItemKind CListBoxEx::ItemKind(int index) const {
  const QListWidgetItem* line = item(index);
  return line == nullptr ? ListItemKind::kText : static_cast<ListItemKind>(line->data(Qt::UserRole).toInt());
}

QString CListBoxEx::ItemText(int index) const {
  const QListWidgetItem* line = item(index);
  return line == nullptr ? QString() : line->text();
}

void CListBoxEx::SetCurSel(int index) {
  ++m_codeSelecting;
  if (index < 0 || index >= count()) {
    clearSelection();
    setCurrentRow(-1);
  } else {
    setCurrentRow(index);
  }
  --m_codeSelecting;
}

int CListBoxEx::GetCurSel() const {
  const QList<QListWidgetItem*> chosen = selectedItems();
  return chosen.isEmpty() ? -1 : row(chosen.front());
}

void CListBoxEx::ResetContent() {
  if (m_editor != nullptr) CloseEditor();
  ++m_codeSelecting;
  clear();
  --m_codeSelecting;
}

QRect CListBoxEx::ItemRect(int index) const {
  const QListWidgetItem* line = item(index);
  if (line == nullptr) return {};
  return visualItemRect(line).translated(viewport()->pos());
}

void CListBoxEx::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (!m_editable || m_editor != nullptr || event->button() != Qt::LeftButton) return;
  const QListWidgetItem* line = itemAt(event->position().toPoint());
  if (line != nullptr) OpenEditor(row(line));
}

void CListBoxEx::OpenEditor(int index) {
  m_editedIndex = index;
  m_editor = new QLineEdit(viewport());
  m_editor->setFrame(true);
  m_editor->setFont(font());
  m_editor->setPalette(EditorPalette());
  m_editor->setText(ItemText(index));
  m_editor->setValidator(new TypedLengthLimit(kEditorMaxLength, *m_editor));
  m_editor->setGeometry(visualItemRect(item(index)));
  m_editor->selectAll();
  m_editor->installEventFilter(this);
  m_editor->show();
  m_editor->setFocus(Qt::OtherFocusReason);
  emit Editing(true);
}

void CListBoxEx::CloseEditor() {
  QLineEdit* editor = m_editor;
  m_editor = nullptr;
  m_editedIndex = -1;
  editor->removeEventFilter(this);
  editor->hide();
  editor->deleteLater();
  emit Editing(false);
}

void CListBoxEx::CommitEdit() {
  if (m_editor == nullptr) return;
  const int index = m_editedIndex;
  if (QListWidgetItem* line = item(index)) line->setText(m_editor->text());
  CloseEditor();
  SetCurSel(index);
  Post(kListItemEditedMessage, static_cast<uint64_t>(m_controlId), index);
}

void CListBoxEx::CancelEdit() {
  if (m_editor == nullptr) return;
  const int index = m_editedIndex;
  CloseEditor();
  SetCurSel(index);
}

bool CListBoxEx::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor) {
    if (event->type() == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CommitEdit();
        return true;
      }
      if (key == Qt::Key_Escape) {
        CancelEdit();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      CommitEdit();
    }
  }
  return QListWidget::eventFilter(watched, event);
}

void CListBoxEx::Post(uint32_t msg, uint64_t wParam, int64_t lParam) {
  QMetaObject::invokeMethod(
      this, [this, msg, wParam, lParam] { emit ParentMessage(msg, wParam, lParam); }, Qt::QueuedConnection);
}

const QImage& CListBoxEx::Icon(ListItemKind kind, bool selected) const {
  static const QImage kNone;
  const int slot = IconSlot(kind);
  return slot < 0 ? kNone : m_icons[slot + (selected ? 3 : 0)];
}

}  // namespace j6
