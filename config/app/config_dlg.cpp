#include "config/app/config_dlg.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "config/app/dlg_profile.h"
#include "config/controls/dlg_rate.h"
#include "config/controls/dlg_restore.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/window_drag.h"
#include "config/setting/dlg_setting.h"
#include "core/settings_store.h"
#include "platform/log/log.h"
#include "platform/win/program_messages.h"

namespace j6 {

namespace {

const QColor kTextColour(88, 99, 105);
const QColor kProfileCellColour(255, 85, 19);
const QColor kLinkColour(88, 95, 105);
const QColor kLinkVisitedColour(143, 148, 167);
const QColor kLinkHoverColour(233, 85, 19);

// The windows a closing main window asks to close with it.
constexpr std::u16string_view kChildTitles[] = {kSettingDialogTitle, kRateDialogTitle, kRestoreDialogTitle};

int RunRealKeyDialog(const KeyDialogServices& services, uint8_t code, QWidget* owner) {
  CDlgSetting dialog(services, code, owner);
  return dialog.exec();
}

}  // namespace

QString VersionText(int major, int minor) {
  return ToQString(LangText(LangKey::str_version)) + QStringLiteral(":V%1.%2").arg(major).arg(minor);
}

C5570K_ConfigDlg::C5570K_ConfigDlg(ConfigServices services, QWidget* parent)
    : CSkinnedDialog(services.exeDir, LangText(LangKey::str_title), parent),
      m_services(std::move(services)),
      m_keyTable(m_services.messageBox),
      m_profiles(ProfilePaths(m_services.profileFolder, LangText(LangKey::str_profile_title)), m_layout,
                 &m_services.messageBox) {
  // The program's one main window: a normal top-level window on the desktop, listed by taskbars and task
  // switchers, not a dialog of some hidden owner.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  if (!m_services.runKeyDialog) m_services.runKeyDialog = RunRealKeyDialog;
  if (!m_services.runProfilePage) {
    m_services.runProfilePage = [this](int slot, QWidget* owner) {
      CDlgProfile page({ExeDir(), m_profiles, m_keyTable, m_services.messageBox, m_services.fileDialogs},
                       slot, owner);
      page.exec();
      return page.Result();
    };
  }
}

C5570K_ConfigDlg::~C5570K_ConfigDlg() = default;

bool C5570K_ConfigDlg::Initialise() {
  setWindowIcon(QIcon(QString::fromStdString(SkinDir(ExeDir()) + "icon/app.png")));

  if (!usb::IsKeyboardPresent(m_services.usbBus)) {
    m_services.messageBox.Show(LangText(LangKey::str_msg4), LangText(LangKey::str_title), kMbOk);
    return false;
  }
  if (usb::CheckKeyboardAccess(m_services.usbBus) == usb::KeyboardAccess::kDenied) {
    m_services.messageBox.Show(LangText(LangKey::str_msg4_denied), LangText(LangKey::str_title), kMbOk);
    return false;
  }

  setWindowTitle(ToQString(LangText(LangKey::str_title)));

  m_serviceWindow = FindWindow(kTaskWindowTitle);
  if (m_serviceWindow != 0) PostMessage(m_serviceWindow, kMsgRegisterConfigWindow, Handle(), 0);

  if (const DataFileLoad layout = LoadKeyLayout(m_layout, ExeDir()); !layout.fault.empty())
    log::Error("%s", layout.fault.c_str());
  if (!LoadSettingsWithDefaults(m_services.registry, m_layout, m_settings, &m_keyTable)) {
    log::Error("the settings cannot be read; the defaults are shown");
  }

  LoadSkins("5570K", skin::main_window::kSize, SkinKind::kWithAlternates, /*withMask=*/true);
  new WindowDrag(*this);

  m_keyboard.Create(*this, m_layout, Skins(), m_keyTable);
  for (int i = 0; i < m_keyboard.Count(); ++i) {
    connect(&m_keyboard.Button(i), &CSkinButton::Command, this, &C5570K_ConfigDlg::OnCommand);
  }
  CreateCommandButtons();
  CreateProfileRow();

  m_profiles.LoadCurrentSlot(m_settings, m_current, m_keyTable);
  ShowProfileRow();
  RefreshAllKeys();

  m_versionText = VersionText(J6_VERSION_MAJOR, J6_VERSION_MINOR);
  return true;
}

void C5570K_ConfigDlg::SetUpButton(CGDIBitmapBtn& button, const skin::Rect& rect,
                                   std::optional<LangKey> caption) {
  button.setGeometry(ToQRect(rect));
  button.SetImages(Skins().normal, Skins().over, Skins().down, Skins().normal, rect);
  if (caption) button.SetCaption(ToQString(LangText(*caption)));
  connect(&button, &CSkinButton::Command, this, &C5570K_ConfigDlg::OnCommand);
}

void C5570K_ConfigDlg::CreateCommandButtons() {
  namespace mw = skin::main_window;
  m_forumLink = new CHyperLink(m_services.launcher, m_services.messageBox, this);
  m_forumLink->move(mw::kForumLink.x, mw::kForumLink.y);
  m_forumLink->SetText(ToQString(LangText(LangKey::str_enter_clup)));
  m_forumLink->SetLink(ForumAddress());
  m_forumLink->SetColours(kLinkColour, kLinkVisitedColour, kLinkHoverColour);
  m_forumLink->SetUnderline(static_cast<int>(UnderlineMode::kNever));

  SetUpButton(m_help, mw::kHelp, std::nullopt);
  SetUpButton(m_minimise, mw::kMinimise, std::nullopt);
  SetUpButton(m_close, mw::kClose, std::nullopt);
  SetUpButton(m_ok, mw::kOk, LangKey::str_OK);
  SetUpButton(m_cancel, mw::kCancel, LangKey::str_Cancel);
  SetUpButton(m_apply, mw::kApply, LangKey::str_Apply);
  SetUpButton(m_rate, mw::kRate, LangKey::str_config);
  SetUpButton(m_restore, mw::kRestore, LangKey::str_restore);

  // The names tests and tools driving the program find the controls by.
  m_forumLink->setObjectName(QStringLiteral("forumLink"));
  m_help.setObjectName(QStringLiteral("helpButton"));
  m_minimise.setObjectName(QStringLiteral("minimiseButton"));
  m_close.setObjectName(QStringLiteral("closeButton"));
  m_ok.setObjectName(QStringLiteral("okButton"));
  m_cancel.setObjectName(QStringLiteral("cancelButton"));
  m_apply.setObjectName(QStringLiteral("applyButton"));
  m_rate.setObjectName(QStringLiteral("rateButton"));
  m_restore.setObjectName(QStringLiteral("restoreButton"));
}

void C5570K_ConfigDlg::CreateProfileRow() {
  const SkinSet& skins = Skins();
  for (size_t i = 0; i < m_cells.size(); ++i) {
    const skin::Rect& rect = skin::main_window::kProfileCells[i];
    auto* cell = new CBitmapBtnExEx(this);
    cell->setGeometry(ToQRect(rect));
    cell->SetImages(skins.normal, skins.normal2, skins.over, skins.down, skins.down2, skins.normal, rect);
    cell->SetTextColours({kProfileCellColour, kProfileCellColour, kProfileCellColour});
    connect(cell, &CSkinButton::Notify, this, &C5570K_ConfigDlg::OnCellNotify);
    m_cells[i] = cell;
  }
  m_cells[0]->SetCaption(ToQString(LangText(LangKey::str_profile_title)) + QStringLiteral(" 1"));
  m_cells[3]->SetAlternate(false);
  m_cells[0]->setObjectName(QStringLiteral("profileNameCell"));
  m_cells[1]->setObjectName(QStringLiteral("profileNoteCell"));
  m_cells[2]->setObjectName(QStringLiteral("profileProgramCell"));
  m_cells[3]->setObjectName(QStringLiteral("profileAutoSwitchCell"));
}

void C5570K_ConfigDlg::ShowProfileRow() {
  m_cells[0]->SetCaption(ToQString(m_current.name));
  m_cells[1]->SetCaption(ToQString(m_current.note));
  m_cells[2]->SetCaption(ToQString(m_current.programFileName));
  m_cells[3]->SetAlternate(m_current.autoSwitch != 0);
}

QString C5570K_ConfigDlg::ForumAddress() const {
  std::unique_ptr<IRegistryKey> key;
  if (m_services.registry.OpenKey(kSettingsKeyPath, key) == RegStatus::kSuccess) {
    std::array<uint8_t, size_t{2} * 1024> buffer{};
    uint32_t type = 0;
    uint32_t size = 0;
    if (key->QueryValue(kForumAddressName, type, buffer, size) == RegStatus::kSuccess && type == kRegSz) {
      // UTF-16LE, possibly with its terminating NUL.
      QString address = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), size / 2);
      const qsizetype nul = address.indexOf(QChar(u'\0'));
      if (nul >= 0) address.truncate(nul);
      address = address.trimmed();
      if (!address.isEmpty()) return address;
    }
  }
  return QString::fromUtf8(kDefaultForumAddress.data(), static_cast<qsizetype>(kDefaultForumAddress.size()));
}

void C5570K_ConfigDlg::PaintTexts(QPainter& painter) {
  namespace mw = skin::main_window;
  DrawSkinText(painter, ToQString(LangText(LangKey::str_config_msg1)), ToQRect(mw::kCurrentProfileText),
               kTextColour, Qt::AlignLeft | Qt::AlignVCenter);
  const LangKey headings[] = {LangKey::str_settingdoc, LangKey::str_docname, LangKey::str_autopath,
                              LangKey::str_autoswitch};
  for (size_t i = 0; i < mw::kProfileHeadings.size(); ++i) {
    DrawSkinText(painter, ToQString(LangText(headings[i])), ToQRect(mw::kProfileHeadings[i]), kTextColour,
                 Qt::AlignCenter);
  }
  DrawSkinText(painter, m_versionText, ToQRect(mw::kVersionText), kTextColour,
               Qt::AlignRight | Qt::AlignVCenter);
}

// ---- Saving and the service ----

WindowHandle C5570K_ConfigDlg::FindServiceWindow() {
  const WindowHandle found = FindWindow(kTaskWindowTitle);
  if (found != 0 && found != m_serviceWindow) {
    // A service that started late or was restarted has not heard of this window yet.
    PostMessage(found, kMsgRegisterConfigWindow, Handle(), 0);
  }
  m_serviceWindow = found;
  return found;
}

bool C5570K_ConfigDlg::PostToService(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (m_serviceWindow != 0 && PostMessage(m_serviceWindow, msg, wParam, lParam)) return true;
  m_serviceWindow = 0;
  const WindowHandle service = FindServiceWindow();
  return service != 0 && PostMessage(service, msg, wParam, lParam);
}

bool C5570K_ConfigDlg::Save(SaveVariant variant) {
  m_keyTable.Store(CKeyAssignTable::StoreForm::kRegistry, m_settings.keySetting);
  if (!SaveAllSettings(m_services.registry, m_settings)) log::Error("the settings were not stored");
  const WindowHandle service = FindServiceWindow();
  if (service != 0) {
    switch (variant) {
      case SaveVariant::kOk:
        SendMessage(service, kMsgApplySettings, 0, 0);
        break;
      case SaveVariant::kApply:
        PostMessage(service, kMsgApplySettings, 0, 0);
        break;
      case SaveVariant::kKey:
        PostMessage(service, kMsgApplySettings, 0, kApplyWithoutProgress);
        break;
    }
  }
  const bool written = m_profiles.SaveCurrent(m_settings, m_current, m_keyTable);
  RefreshAllKeys();
  return written;
}

// ---- Commands ----

template <typename Run>
auto C5570K_ConfigDlg::RunModal(Run run) {
  ++m_modalDepth;
  auto result = run();
  --m_modalDepth;
  if (m_modalDepth == 0 && m_pendingSlot && !m_closing) {
    const int slot = *m_pendingSlot;
    m_pendingSlot.reset();
    SwitchToSlot(slot);
  }
  return result;
}

void C5570K_ConfigDlg::OnCommand(QWidget* sender) {
  const int key = m_keyboard.IndexOf(sender);
  if (key >= 0) {
    OnKeyClicked(key);
  } else if (sender == &m_rate) {
    OnRate();
  } else if (sender == &m_help) {
    OnHelp();
  } else if (sender == &m_ok) {
    if (Save(SaveVariant::kOk)) PostMessage(Handle(), kWmClose, 0, 0);
  } else if (sender == &m_apply) {
    // A second Apply while the service still shows the first one's progress is ignored.
    if (FindWindow(kProgressWindowTitle) == 0) Save(SaveVariant::kApply);
  } else if (sender == &m_cancel || sender == &m_close) {
    PostMessage(Handle(), kWmClose, 0, 0);
  } else if (sender == &m_minimise) {
    showMinimized();
  } else if (sender == &m_restore) {
    OnRestore();
  }
}

void C5570K_ConfigDlg::OnKeyClicked(int index) {
  const uint8_t code = m_keyboard.Code(index);
  if (CKeyboardView::IsFixedKey(code)) return;
  const KeyDialogServices services{ExeDir(), m_keyTable,          m_settings, m_services.registry,
                                   Handle(), m_combinationCapture};
  const int result = RunModal([&] { return m_services.runKeyDialog(services, code, this); });
  if (result == QDialog::Accepted && !m_closing) Save(SaveVariant::kKey);
}

void C5570K_ConfigDlg::OnRate() {
  CDlgRate dialog(ExeDir(), m_settings.rateSetting, this);
  const int result = RunModal([&] { return dialog.exec(); });
  const std::optional<uint32_t> chosen = dialog.ChosenRate();
  if (result != QDialog::Accepted || !chosen) return;
  m_settings.rateSetting = *chosen;
  PostToService(kMsgSetRate, *chosen, 0);
  if (!SaveRateSetting(m_services.registry, *chosen)) log::Error("the report rate was not stored");
}

void C5570K_ConfigDlg::OnRestore() {
  CDlgRestore dialog(ExeDir(), this);
  if (RunModal([&] { return dialog.exec(); }) != QDialog::Accepted) return;
  PostToService(kMsgRestoreFactory, 0, 0);
  // The keyboard's rate follows the 8 that the next OK will store.
  PostToService(kMsgSetRate, kDefaultRate, 0);
  m_keyTable.BuildDefaults(m_layout, m_settings.keySetting);
  m_settings.rateSetting = kDefaultRate;
  m_profiles.ResetCurrent(m_settings, m_current, m_keyTable);
  ShowProfileRow();
  RefreshAllKeys();
}

void C5570K_ConfigDlg::OnHelp() {
  const std::string page = ExeDir() + "help/index.html";
  // As the forum link: the opener's exit status, when it comes, tells whether the page opened.
  IMessageBox& messageBox = m_services.messageBox;
  const auto reportFailure = [&messageBox](int status) {
    const int result = LinkResultOfOpenerStatus(status);
    if (result <= 32) ReportUnopenedLink(messageBox, result);
  };
  if (!m_services.launcher.OpenDocument(page, OnGuiThreadWhenOpenerEnds(this, reportFailure))) {
    ReportUnopenedLink(messageBox, kLinkFileNotFound);
  }
}

void C5570K_ConfigDlg::OnCellNotify(QWidget* sender, uint32_t msg, uint64_t) {
  if (std::find(m_cells.begin(), m_cells.end(), sender) == m_cells.end()) return;
  if (msg == kButtonPressed) {
    for (CBitmapBtnExEx* cell : m_cells) cell->SetChecked(true);
    OnProfilePage();
  } else if (msg == kButtonReleased) {
    for (CBitmapBtnExEx* cell : m_cells) cell->SetChecked(false);
  }
}

void C5570K_ConfigDlg::OnProfilePage() {
  const std::optional<ProfilePageResult> result =
      RunModal([&] { return m_services.runProfilePage(CurrentSlot(), this); });
  // The page took the release that would have raised the cells.
  for (CBitmapBtnExEx* cell : m_cells) cell->SetChecked(false);
  if (!result || m_closing) return;
  CurrentProfile taken;
  SettingsImage settings = m_settings;
  // A row that cannot become the current profile (it has no file) leaves everything as it was.
  if (!m_profiles.TakeRowAsCurrent(result->row, result->slot, settings, m_keyTable, taken)) return;
  m_settings = settings;
  m_settings.proSettingSel = static_cast<uint32_t>(result->slot);
  m_current = taken;
  ShowProfileRow();
  RefreshAllKeys();
}

// ---- Messages ----

bool C5570K_ConfigDlg::IsLayoutKey(int64_t lParam, uint8_t& code) const {
  code = static_cast<uint8_t>(lParam & 0xFF);
  for (const tagButtonPos& key : m_layout) {
    if (key.code != 0 && key.code == code) return true;
  }
  return false;
}

void C5570K_ConfigDlg::OnAssignmentReset(int64_t lParam) {
  uint8_t code = 0;
  // A code that is none of the keys would grow the table past its 92 entries and spoil every later save.
  if (!IsLayoutKey(lParam, code)) return;
  m_keyTable.ResetKey(code);
  Save(SaveVariant::kKey);
  RefreshKey(code);
}

void C5570K_ConfigDlg::SwitchToSlot(int slot) {
  m_settings.proSettingSel = static_cast<uint32_t>(slot);
  m_profiles.LoadCurrentSlot(m_settings, m_current, m_keyTable);
  ShowProfileRow();
  RefreshAllKeys();
}

void C5570K_ConfigDlg::OnProfileSwitched(int64_t lParam) {
  if (lParam < 0 || lParam >= kProfileSlotCount) return;
  // An open dialog still works on the old profile's lists; the switch waits until it has ended.
  if (m_modalDepth > 0) {
    m_pendingSlot = static_cast<int>(lParam);
    return;
  }
  SwitchToSlot(static_cast<int>(lParam));
}

void C5570K_ConfigDlg::CloseRequest() {
  if (m_closing) return;
  m_closing = true;
  for (std::u16string_view title : kChildTitles) {
    if (const WindowHandle child = FindWindow(title); child != 0) PostMessage(child, kWmClose, 0, 0);
  }
  done(QDialog::Rejected);
}

void C5570K_ConfigDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  CloseRequest();
}

int64_t C5570K_ConfigDlg::OnBusMessage(uint32_t msg, uint64_t, int64_t lParam) {
  switch (msg) {
    case kKeyAssignedMessage: {
      uint8_t code = 0;
      if (IsLayoutKey(lParam, code)) RefreshKey(code);
      break;
    }
    case kMsgProfileSwitched:
      OnProfileSwitched(lParam);
      break;
    case kMsgAssignmentReset:
      OnAssignmentReset(lParam);
      break;
    case kWmClose:
      CloseRequest();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace j6
