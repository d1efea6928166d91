#include "config/controls/dlg_rate.h"

#include "config/controls/config_messages.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

ConfirmDialogTexts RateTexts() {
  return {ToQString(LangText(LangKey::str_rate_title)), ToQString(LangText(LangKey::str_rate_msg)),
          ToQRect(skin::rate_dialog::kMessageText), Qt::AlignVCenter};
}

}  // namespace

CDlgRate::CDlgRate(std::string exeDir, uint32_t rate, QWidget* parent)
    : CConfirmDialog(std::move(exeDir), std::u16string(kRateDialogTitle), "Rate", RateTexts(), parent) {
  for (size_t i = 0; i < m_choices.size(); ++i) {
    m_choices[i] = new CGDIBitmapBtn(this);
    SetUpButton(*m_choices[i], skin::rate_dialog::kChoices[i]);
    // Without the skin nothing else would tell the choices apart.
    if (Skins().normal.isNull())
      m_choices[i]->SetCaption(QString::fromLatin1(skin::rate_dialog::kChoiceLabels[i]));
  }
  const size_t shown = rate == 1 ? 2 : rate == 2 ? 1 : 0;
  Choose(shown);
}

std::optional<uint32_t> CDlgRate::ChosenRate() const {
  if (result() != Accepted) return std::nullopt;
  return m_rate;
}

void CDlgRate::Choose(size_t index) {
  m_rate = static_cast<uint32_t>(skin::rate_dialog::kChoiceCodes[index]);
  // Only a choice whose state changes is repainted.
  for (size_t i = 0; i < m_choices.size(); ++i) m_choices[i]->SetChecked(i == index);
}

void CDlgRate::OnCommand(QWidget* sender) {
  for (size_t i = 0; i < m_choices.size(); ++i) {
    if (sender == m_choices[i]) {
      Choose(i);
      return;
    }
  }
  CConfirmDialog::OnCommand(sender);
}

}  // namespace j6
