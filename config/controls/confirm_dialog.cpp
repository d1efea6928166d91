#include "config/controls/confirm_dialog.h"

#include <QPainter>

#include <utility>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "text/language_strings.h"

namespace j6 {

CConfirmDialog::CConfirmDialog(std::string exeDir, std::u16string busTitle, const std::string& skinName,
                               ConfirmDialogTexts texts, QWidget* parent)
    : CSkinnedDialog(std::move(exeDir), std::move(busTitle), parent), m_texts(std::move(texts)) {
  if (!m_texts.title.isEmpty()) setWindowTitle(m_texts.title);
  LoadSkins(skinName, skin::confirm_dialog::kSize);
  SetUpButton(m_close, skin::confirm_dialog::kClose);
  SetUpButton(m_ok, skin::confirm_dialog::kOk);
  SetUpButton(m_cancel, skin::confirm_dialog::kCancel);
  for (CGDIBitmapBtn* button : {&m_ok, &m_cancel}) button->SetTextColours(kConfirmButtonColours);
  m_ok.SetCaption(ToQString(LangText(LangKey::str_OK)));
  m_cancel.SetCaption(ToQString(LangText(LangKey::str_Cancel)));
}

void CConfirmDialog::SetUpButton(CGDIBitmapBtn& button, const skin::Rect& rect) {
  button.setGeometry(ToQRect(rect));
  button.SetImages(Skins().normal, Skins().over, Skins().down, Skins().normal, rect);
  connect(&button, &CSkinButton::Command, this, &CConfirmDialog::OnCommand);
}

void CConfirmDialog::OnCommand(QWidget* sender) {
  if (sender == &m_ok) {
    accept();
  } else if (sender == &m_cancel || sender == &m_close) {
    reject();
  }
}

void CConfirmDialog::PaintTexts(QPainter& painter) {
  DrawSkinText(painter, m_texts.title, ToQRect(skin::confirm_dialog::kTitleText), kConfirmTextColour,
               Qt::AlignCenter);
  DrawWrappedSkinText(painter, m_texts.message, m_texts.messageRect, kConfirmTextColour,
                      Qt::AlignLeft | m_texts.messageAlignment);
}

}  // namespace j6
