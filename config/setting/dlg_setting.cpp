#include "config/setting/dlg_setting.h"

#include <QPainter>

#include "config/controls/confirm_dialog.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/window_drag.h"
#include "config/keys/key_names.h"
#include "config/setting/dlg_base.h"
#include "config/setting/dlg_macro.h"
#include "config/setting/dlg_media.h"
#include "config/setting/dlg_mouse.h"
#include "config/setting/dlg_single_comb.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

namespace geo = skin::setting_dialog;

const TextColours kTabColours{QColor(88, 95, 105), QColor(143, 148, 167), QColor(233, 85, 19)};
const QColor kHeaderTextColour(88, 95, 105);
const QColor kKeyTextColour(233, 85, 19);

constexpr std::array<LangKey, CDlgSetting::kPageCount> kTabCaptions{
    LangKey::str_singlecomb, LangKey::str_macro, LangKey::str_base, LangKey::str_media, LangKey::str_mouse};

}  // namespace

int CDlgSetting::PageOfType(uint32_t type) {
  // Types 1..9: default, base, mouse, macro, media, edit, media2, combination, single key. A key that keeps
  // its factory function opens on the media page.
  constexpr std::array<int, 10> kPages{0, 4, 3, 5, 2, 4, 3, 4, 1, 1};
  return type < kPages.size() ? kPages[type] : 0;
}

CDlgSetting::CDlgSetting(const KeyDialogServices& services, uint8_t keyCode, QWidget* owner)
    : CSkinnedDialog(services.exeDir, std::u16string(kSettingDialogTitle), owner),
      m_keyCode(keyCode),
      m_hook(services.exeDir) {
  setWindowTitle(ToQString(LangText(LangKey::str_buttonedit)));
  LoadSkins("Setting", geo::kSize);

  const SkinSet& skins = Skins();
  const auto place = [&](CGDIBitmapBtn& button, const skin::Rect& rect, const SkinImage& disabled) {
    button.setGeometry(ToQRect(rect));
    button.SetImages(skins.normal, skins.over, skins.down, disabled, rect);
    connect(&button, &CSkinButton::Command, this, &CDlgSetting::OnCommand);
  };
  place(m_close, geo::kClose, skins.normal);
  place(m_ok, geo::kOk, skins.normal);
  place(m_cancel, geo::kCancel, skins.normal);
  place(m_restore, geo::kRestore, skins.normal);
  for (CGDIBitmapBtn* button : {&m_ok, &m_cancel, &m_restore}) button->SetTextColours(kConfirmButtonColours);
  m_ok.SetCaption(ToQString(LangText(LangKey::str_OK)));
  m_cancel.SetCaption(ToQString(LangText(LangKey::str_Cancel)));
  m_restore.SetCaption(ToQString(LangText(LangKey::str_Restore)));
  for (size_t i = 0; i < m_tabs.size(); ++i) {
    place(m_tabs[i], geo::kTabs[i], skins.down);
    m_tabs[i].SetTextColours(kTabColours);
    m_tabs[i].SetCaption(ToQString(LangText(kTabCaptions[i])));
    m_tabs[i].setObjectName(QStringLiteral("pageTab%1").arg(i + 1));
  }
  // The names tests and tools driving the program find the controls by; the tabs are named by page number.
  m_close.setObjectName(QStringLiteral("closeButton"));
  m_ok.setObjectName(QStringLiteral("okButton"));
  m_cancel.setObjectName(QStringLiteral("cancelButton"));
  m_restore.setObjectName(QStringLiteral("restoreButton"));

  // The macro page and then the single key page make themselves the hook's target, so the latter is.
  m_base = std::make_unique<CDlgBase>(services, keyCode, this);
  m_macro = std::make_unique<CDlgMacro>(services, keyCode, m_hook, this);
  m_mouse = std::make_unique<CDlgMouse>(services, keyCode, this);
  m_media = std::make_unique<CDlgMedia>(services, keyCode, this);
  m_singleComb = std::make_unique<CDlgSingleComb>(services, keyCode, m_hook, this);
  for (int n = 1; n <= kPageCount; ++n) {
    Page(n).setGeometry(ToQRect(geo::kPageArea));
    Page(n).hide();
  }

  m_keyName = ToQString(DialogKeyName(keyCode));

  // A press on the dialog's own surface moves it; a capture running through the move is ended, since the
  // keys pressed meanwhile were not meant for it.
  new WindowDrag(*this, [this] { StopCaptures(); });

  const int page = PageOfType(services.keyTable.Lookup(keyCode).type);
  if (page != 0) SwitchPage(page);
}

CDlgSetting::~CDlgSetting() {
  // Pages first (the macro page lets go of the hook on its way), then the hook itself: reporting off, the
  // hook removed, and only then the library unloaded.
  m_base.reset();
  m_macro.reset();
  m_mouse.reset();
  m_media.reset();
  m_singleComb.reset();
}

CRegionDlg& CDlgSetting::Page(int n) {
  switch (n) {
    case 2:
      return *m_macro;
    case 3:
      return *m_base;
    case 4:
      return *m_media;
    case 5:
      return *m_mouse;
    default:
      return *m_singleComb;
  }
}

void CDlgSetting::SwitchPage(int n) {
  if (n < 1 || n > kPageCount) n = 1;
  m_currentPage = n;
  m_hook.SetHookStatus(0);
  m_hook.SetWindowHwnd(Handle());
  for (int i = 1; i <= kPageCount; ++i) Tab(i).SetChecked(i == n);
  Page(n).show();
  Page(n).ShowCurrent();
  for (int i = 1; i <= kPageCount; ++i) {
    if (i != n) Page(i).hide();
  }
  if (n == 1) m_hook.SetWindowHwnd(m_singleComb->Handle());
  if (n == 2) m_hook.SetWindowHwnd(m_macro->Handle());
}

void CDlgSetting::CommitChoice() {
  for (int n = 1; n <= kPageCount; ++n) {
    if (n == m_currentPage) {
      Page(n).Apply();
    } else {
      Page(n).ClearChoice();
    }
  }
}

void CDlgSetting::OnCommand(QWidget* sender) {
  if (sender == &m_close) {
    PostMessage(Handle(), kWmClose, 0, 0);
  } else if (sender == &m_ok) {
    accept();
    CommitChoice();
  } else if (sender == &m_cancel) {
    reject();
  } else if (sender == &m_restore) {
    Page(m_currentPage).RestoreDefault();
  } else {
    for (int n = 1; n <= kPageCount; ++n) {
      if (sender == &Tab(n)) SwitchPage(n);
    }
  }
}

void CDlgSetting::StopCaptures() {
  m_singleComb->StopCaptures();
  m_macro->StopRecording();
}

void CDlgSetting::PaintTexts(QPainter& painter) {
  DrawSkinText(painter, ToQString(LangText(LangKey::str_buttonedit)), ToQRect(geo::kTitleText),
               kHeaderTextColour, Qt::AlignCenter);
  DrawSkinText(painter, ToQString(LangText(LangKey::str_buttondefault)) + QChar(0xFF1A),
               ToQRect(geo::kKeyLabelText), kKeyTextColour, Qt::AlignRight | Qt::AlignVCenter);
  DrawSkinText(painter, m_keyName, ToQRect(geo::kKeyNameText), kKeyTextColour,
               Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace j6
