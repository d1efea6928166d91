#include "config/setting/dlg_media.h"

#include "config/controls/skin_geometry.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

constexpr std::array<LangKey, CDlgMedia::kButtonCount> kTooltips{
    LangKey::str_players,   LangKey::str_play,    LangKey::str_stop,   LangKey::str_pre,
    LangKey::str_next,      LangKey::str_voldown, LangKey::str_volup,  LangKey::str_mute,
    LangKey::str_back,      LangKey::str_forword, LangKey::str_b_stop, LangKey::str_refresh,
    LangKey::str_favorites, LangKey::str_search,  LangKey::str_mail,   LangKey::str_home,
    LangKey::str_explorer,  LangKey::str_cal};

}  // namespace

CDlgMedia::CDlgMedia(const KeyDialogServices& services, uint8_t keyCode, QWidget* parent)
    : CRegionDlg(services, keyCode, parent) {
  LoadSkin();
}

void CDlgMedia::LoadSkin() {
  LoadPageSkins("Media");
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const skin::Rect& place = skin::media_page::kButtons[i];
    auto* button = new CGDIBitmapBtn(this);
    button->setGeometry(ToQRect(place));
    button->SetImages(Skins().normal, Skins().over, Skins().down, Skins().down, place);
    button->SetTooltip(ToQString(LangText(kTooltips[i])));
    connect(button, &CSkinButton::Command, this, &CDlgMedia::OnCommand);
    m_buttons[i] = button;
  }
}

void CDlgMedia::OnCommand(QWidget* sender) {
  for (int i = 0; i < kButtonCount; ++i) {
    if (sender != m_buttons[static_cast<size_t>(i)]) continue;
    if (m_buttons[static_cast<size_t>(i)]->IsChecked()) {
      Check(-1);
      if (KeyCode() != 0) WriteEntry(TypeDefault, 0, false);
    } else {
      Check(i);
    }
    return;
  }
}

void CDlgMedia::Check(int index) {
  m_position = index;
  for (int i = 0; i < kButtonCount; ++i) m_buttons[static_cast<size_t>(i)]->SetChecked(i == index);
}

void CDlgMedia::RestoreDefault() {
  Check(-1);
}

void CDlgMedia::Apply() {
  if (m_position < 0) {
    WriteEntry(TypeDefault, 0, true);
  } else {
    WriteEntry(TypeMedia, static_cast<uint32_t>(m_position), true);
  }
}

void CDlgMedia::ShowCurrent() {
  const KeyAssignment entry = Entry();
  Check(entry.type == TypeMedia && entry.value < kButtonCount ? static_cast<int>(entry.value) : -1);
}

void CDlgMedia::ClearChoice() {
  Check(-1);
}

void CDlgMedia::PaintTexts(QPainter& painter) {
  DrawSkinText(painter, ToQString(LangText(LangKey::str_media_info1)), ToQRect(skin::media_page::kInfoText1),
               kPageTextColour, Qt::AlignLeft | Qt::AlignVCenter);
  DrawSkinText(painter, ToQString(LangText(LangKey::str_media_info2)), ToQRect(skin::media_page::kInfoText2),
               kPageTextColour, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace j6
