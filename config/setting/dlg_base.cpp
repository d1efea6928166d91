#include "config/setting/dlg_base.h"

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"

namespace j6 {

CDlgBase::CDlgBase(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent)
    : CListChoicePage(
          services, keyCode, parent, "Base", kListId, skin::base_page::kList,
          {LangKey::str_cut, LangKey::str_copy, LangKey::str_past, LangKey::str_all, LangKey::str_find,
           LangKey::str_new, LangKey::str_print, LangKey::str_save, LangKey::str_undo, LangKey::str_swap,
           LangKey::str_close, LangKey::str_lock, LangKey::str_run, LangKey::str_show}) {}

void CDlgBase::LoadSkin() {
  LoadPageSkins("Base");
}

void CDlgBase::Apply() {
  const int line = Position();
  if (line < 0) {
    WriteEntry(TypeDefault, 0, true);
  } else {
    WriteEntry(line < kFirstWindowLine ? TypeEdit : TypeBase, static_cast<uint32_t>(line), true);
  }
}

void CDlgBase::ShowCurrent() {
  const KeyAssignment entry = Entry();
  if (entry.type != TypeEdit && entry.type != TypeBase) {
    Choose(-1);
  } else if (entry.value < kLineCount) {
    Choose(static_cast<int>(entry.value));
  }
  // A larger value leaves the choice as it is.
}

void CDlgBase::PaintTexts(QPainter& painter) {
  DrawSkinText(painter, ToQString(LangText(LangKey::str_baseinfo)), ToQRect(skin::base_page::kInfoText),
               kPageTextColour, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace j6
