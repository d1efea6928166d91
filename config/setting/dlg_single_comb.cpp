#include "config/setting/dlg_single_comb.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "config/controls/skin_geometry.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/keys/key_names.h"
#include "core/device_tables.h"
#include "core/settings_store.h"
#include "keycatch/key_catch_api.h"
#include "platform/log/log.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

namespace geo = skin::single_comb_page;

const TextColours kCommandColours{QColor(88, 95, 105), QColor(143, 148, 167), QColor(38, 29, 5)};
const TextColours kModeColours{QColor(88, 95, 105), QColor(143, 148, 167), QColor(235, 85, 19)};
const QColor kChoiceColour(235, 85, 19);

QString Text(LangKey key) {
  return ToQString(LangText(key));
}

// A key's name as the combination texts show it, in curved double quotation marks.
QString QuotedKeyName(uint8_t code) {
  return QChar(0x201C) + ToQString(DisplayKeyName(code)) + QChar(0x201D);
}

const QString kKeySeparator = QStringLiteral(" + ");

// A capture button pressed in and offering to stop while its capture runs.
void ShowCapture(CGDIBitmapBtn& button, bool on) {
  button.SetChecked(on);
  button.SetCaption(Text(on ? LangKey::str_endrecord : LangKey::str_startrecord));
}

}  // namespace

CDlgSingleComb::CDlgSingleComb(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook,
                               QWidget* parent)
    : CRegionDlg(services, keyCode, parent),
      m_hook(hook),
      m_messageWindow(u"CDlgSingleComb", [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
        return OnMessage(msg, wParam, lParam);
      }) {
  setObjectName(QStringLiteral("singleCombPage"));
  for (CGDIBitmapBtn* button :
       {&m_singleCapture, &m_comboCapture, &m_delete, &m_new, &m_singleModeButton, &m_comboModeButton}) {
    connect(button, &CSkinButton::Command, this, &CDlgSingleComb::OnCommand);
  }
  LoadSkin();
  m_hook.SetWindowHwnd(m_messageWindow.Handle());

  m_list = new CListBoxEx(kListId, services.exeDir, this);
  m_list->setObjectName(QStringLiteral("combinationList"));
  m_list->setGeometry(ToQRect(geo::kList));
  m_list->SetItemHeight(16);
  m_list->SetColours({QColor(88, 95, 105), QColor(235, 85, 19), QColor(26, 18, 18), QColor(21, 24, 29)});
  m_list->SetEditable(true);
  connect(m_list, &CListBoxEx::ParentMessage, this, &CDlgSingleComb::OnListMessage);

  SetMode(Mode::kSingleKey);
}

void CDlgSingleComb::LoadSkin() {
  LoadPageSkins("Single_Comb");
  const SkinSet& skins = Skins();
  struct Placement {
    CGDIBitmapBtn& button;
    const skin::Rect& rect;
    const SkinImage& over;
    LangKey caption;
    const TextColours& colours;
    const char* name;
  };
  const Placement placements[] = {
      {m_singleCapture, geo::kSingleCapture, skins.normal, LangKey::str_startrecord, kCommandColours,
       "singleCaptureButton"},
      {m_comboCapture, geo::kComboCapture, skins.normal, LangKey::str_startrecord, kCommandColours,
       "comboCaptureButton"},
      {m_delete, geo::kDelete, skins.over, LangKey::str_del, kCommandColours, "deleteButton"},
      {m_new, geo::kNew, skins.over, LangKey::str_new, kCommandColours, "newButton"},
      {m_singleModeButton, geo::kSingleMode, skins.over, LangKey::str_singlekey, kModeColours,
       "singleModeButton"},
      {m_comboModeButton, geo::kComboMode, skins.over, LangKey::str_combkey, kModeColours, "comboModeButton"},
  };
  for (const Placement& p : placements) {
    p.button.setObjectName(QString::fromLatin1(p.name));
    p.button.setGeometry(ToQRect(p.rect));
    p.button.SetImages(skins.normal, p.over, skins.down, skins.normal, p.rect);
    p.button.SetCaption(Text(p.caption));
    p.button.SetTextColours(p.colours);
  }
}

// ---- messages

int64_t CDlgSingleComb::OnMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (msg == keycatch::kKeyEventMessage) return OnKeyEvent(wParam, lParam);
  return 0;
}

int64_t CDlgSingleComb::OnKeyEvent(uint64_t code, int64_t flags) {
  CombinationCaptureState& shared = Services().combinationCapture;
  const bool press = (flags & keycatch::kKeyReleased) == 0;
  const auto key = static_cast<uint8_t>(code & 0xFF);

  // Combination half. A held key's repeats equal the last event and are dropped; after the fourth key a
  // capture takes nothing until it is started again. The record takes the line's name as it stands, so
  // copying the record into the element keeps the element's name equal to its line.
  if (!m_singleMode) {
    if (code == shared.lastCode && flags == shared.lastFlags) return 0;
    if (shared.keyCount >= kCombKeysPerRecord) return flags;
    const int selected = m_list->GetCurSel();
    if (!m_combinations.Contains(selected)) return 0;
    SetNameText(shared.record.name, m_list->ItemText(selected).toStdU16String());
    // A key the keyboard has no usage for would be a dead element of the combination.
    if (m_capturing && press && UsageOfKey(key) != 0) {
      shared.record.keys[static_cast<size_t>(shared.keyCount)] = key;
      m_combinationText += (shared.keyCount == 0 ? QString() : kKeySeparator) + QuotedKeyName(key);
      ++shared.keyCount;
      m_combinations.At(selected) = shared.record;
    }
    update(ToQRect(geo::kComboText));
    shared.lastCode = code;
    shared.lastFlags = flags;
    return 1;
  }

  // Single key half: the last key pressed while capturing is the one.
  if (code == shared.lastCode && flags == shared.lastFlags) return 0;
  shared.lastCode = code;
  shared.lastFlags = flags;
  if (!m_capturing) return flags;
  // A key the keyboard cannot send would leave the edited key sending nothing: the box keeps what it had.
  if (!press || UsageOfKey(key) == 0) return 1;
  m_capturedKey = key;
  SetSingleText(ToQString(DisplayKeyName(key)));
  return 1;
}

void CDlgSingleComb::OnCommand(QWidget* sender) {
  if (sender == &m_singleCapture) {
    if (!m_singleMode) return;
    if (m_singleCapture.IsChecked()) {
      m_capturing = false;
      StopSingleCapture();
    } else {
      m_capturedKey = 0;
      SetSingleText({});
      StartSingleCapture();
    }
  } else if (sender == &m_comboCapture) {
    if (m_singleMode) return;
    if (m_comboCapture.IsChecked()) {
      m_capturing = false;
      StopComboCapture();
    } else {
      SetCombinationText({});
      StartComboCapture();
    }
  } else if (sender == &m_delete) {
    if (m_singleMode) return;
    // The buttons take no focus, so a rename still open ends here as its focus loss would end it; its
    // editor must not outlive the line it stands over.
    m_list->CommitEdit();
    StopComboCapture();
    DeleteCombination();
  } else if (sender == &m_new) {
    if (m_singleMode) return;
    StopComboCapture();
    NewCombination();
  } else if (sender == &m_singleModeButton) {
    SetMode(Mode::kSingleKey);
  } else if (sender == &m_comboModeButton) {
    SetMode(Mode::kCombination);
  }
}

void CDlgSingleComb::OnListMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (m_singleMode || wParam != static_cast<uint64_t>(kListId)) return;
  if (msg == kListItemEditedMessage && lParam != -1) {
    RenameCombination(static_cast<int>(lParam));
  } else if (msg == kListSelChangedMessage) {
    if (m_capturing) StopComboCapture();
    const int selected = m_list->GetCurSel();
    if (selected >= 0) ShowCombination(selected);
  }
}

void CDlgSingleComb::mousePressEvent(QMouseEvent* event) {
  // Taken here: a press on the page is no press on the dialog, which would start moving it.
  event->accept();
  if (event->button() == Qt::LeftButton) StopCaptures();
}

// ---- modes and captures

void CDlgSingleComb::SetMode(Mode mode) {
  m_singleMode = mode == Mode::kSingleKey;
  m_singleModeButton.SetChecked(m_singleMode);
  m_comboModeButton.SetChecked(!m_singleMode);
  if (m_singleMode) {
    StopComboCapture();
    m_list->SetCurSel(-1);
    SetCombinationText({});
  } else {
    StopSingleCapture();
    const int selected = m_list->GetCurSel();
    if (selected >= 0) ShowCombination(selected);
    m_capturedKey = 0;
    SetSingleText({});
  }
  update();
}

void CDlgSingleComb::StopCaptures() {
  StopSingleCapture();
  StopComboCapture();
}

void CDlgSingleComb::StartSingleCapture() {
  // Without a way to switch reporting on no key would ever arrive: the button does not react.
  if (!m_hook.HasHookStatus()) return;
  m_capturing = true;
  m_hook.SetHookStatus(1);
  ShowCapture(m_singleCapture, true);
}

void CDlgSingleComb::StopSingleCapture() {
  m_capturing = false;
  m_hook.SetHookStatus(0);
  ShowCapture(m_singleCapture, false);
}

void CDlgSingleComb::StartComboCapture() {
  if (m_list->GetCurSel() < 0) return;
  CombinationCaptureState& shared = Services().combinationCapture;
  shared.keyCount = 0;
  shared.record = tagCombKey{};
  m_capturing = true;
  m_hook.SetHookStatus(1);
  ShowCapture(m_comboCapture, true);
  SetCombinationText({});
}

void CDlgSingleComb::StopComboCapture() {
  m_capturing = false;
  m_hook.SetHookStatus(0);
  ShowCapture(m_comboCapture, false);
}

// ---- the combination list

void CDlgSingleComb::ShowCombination(int index) {
  if (!m_combinations.Contains(index)) return;
  QString text;
  const auto& keys = m_combinations.At(index).keys;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) continue;
    if (i != 0) text += kKeySeparator;
    text += QuotedKeyName(keys[i]);
  }
  SetCombinationText(text);
}

void CDlgSingleComb::NewCombination() {
  Services().combinationCapture.keyCount = 0;
  SetCombinationText({});
  if (m_capturing) StopComboCapture();
  if (m_combinations.Count() >= kMaxCombinations) return;
  const std::u16string name = m_combinations.FreeName(LangText(LangKey::str_comb));
  // The line first: adding it selects it, and that selection is of no combination yet.
  m_list->AddItem(ListItemKind::kText, ToQString(name));
  m_combinations.Add(tagCombKey{}, name, kMaxCombinations);
}

void CDlgSingleComb::DeleteCombination() {
  int index = m_list->GetCurSel();
  if (!m_combinations.Contains(index)) return;
  if (const auto user = m_combinations.Remove(index, Services().keyTable, KeyCode()))
    PostMessage(Services().mainWindow, kMsgAssignmentReset, Handle(), *user);
  delete m_list->takeItem(index);
  if (index >= m_list->count()) index = m_list->count() - 1;
  m_list->SetCurSel(index);
  ShowCombination(index);
  if (m_list->GetCurSel() < 0) SetCombinationText({});
}

void CDlgSingleComb::RenameCombination(int index) {
  if (!m_combinations.Contains(index)) return;
  QListWidgetItem* line = m_list->item(index);
  line->setText(
      ToQString(m_combinations.Rename(index, line->text().toStdU16String(), LangText(LangKey::str_combkey))));
  ShowCombination(index);
}

void CDlgSingleComb::RebuildList() {
  m_combinations.Rebuild(Services().settings.combSetting);
  m_list->ResetContent();
  for (int i = 0; i < m_combinations.Count(); ++i)
    m_list->AddItem(ListItemKind::kText, ToQString(NameText(m_combinations.At(i).name)));
  // Adding selects each line; the caller chooses what is selected.
  m_list->SetCurSel(-1);
}

void CDlgSingleComb::SaveCombinations() {
  StopCaptures();
  CombSettingBytes& image = Services().settings.combSetting;
  for (const uint8_t code : m_combinations.Save(image, Services().keyTable, KeyCode()))
    PostMessage(Services().mainWindow, kKeyAssignedMessage, 0, code);
  if (!CEditedCombinations::Store(Services().registry, image))
    log::Warning("the combinations were not stored; the main window's next save writes them");
}

// ---- the page operations

void CDlgSingleComb::RestoreDefault() {
  ClearChoice();
  WriteEntry(TypeDefault, 0, false);
}

void CDlgSingleComb::ClearChoice() {
  m_capturedKey = 0;
  SetSingleText({});
  m_list->SetCurSel(-1);
  SetCombinationText({});
}

void CDlgSingleComb::Apply() {
  if (m_singleMode) {
    StopSingleCapture();
    if (m_capturedKey != 0 && m_capturedKey != KeyCode()) {
      WriteEntry(TypeSingleKey, m_capturedKey, true);
    } else {
      WriteEntry(TypeDefault, 0, true);
    }
    return;
  }
  StopComboCapture();
  SaveCombinations();
  const int selected = m_list->GetCurSel();
  if (selected >= 0) {
    WriteEntry(TypeCombination, static_cast<uint32_t>(selected), true);
  } else {
    WriteEntry(TypeDefault, 0, true);
  }
}

void CDlgSingleComb::ShowCurrent() {
  StopCaptures();
  const KeyAssignment entry = Entry();
  if (entry.type == TypeSingleKey) {
    if (entry.keyCode == KeyCode()) {
      m_capturedKey = static_cast<uint8_t>(entry.value & 0xFF);
      SetSingleText(ToQString(DisplayKeyName(m_capturedKey)));
    } else {
      m_capturedKey = 0;
      SetSingleText({});
    }
    RebuildList();
    SetMode(Mode::kSingleKey);
  } else if (entry.type == TypeCombination) {
    RebuildList();
    SetCombinationText({});
    // Only a line that exists: a value at or past the end names no combination.
    if (entry.value < static_cast<uint32_t>(m_list->count())) {
      m_list->SetCurSel(static_cast<int>(entry.value));
      ShowCombination(static_cast<int>(entry.value));
    }
    SetMode(Mode::kCombination);
  } else {
    m_capturedKey = 0;
    SetSingleText({});
    SetCombinationText({});
    RebuildList();
    SetMode(Mode::kSingleKey);
  }
}

// ---- painting

void CDlgSingleComb::SetSingleText(const QString& text) {
  m_singleText = text;
  update(ToQRect(geo::kSingleTextInvalidate));
}

void CDlgSingleComb::SetCombinationText(const QString& text) {
  m_combinationText = text;
  update(ToQRect(geo::kComboText));
}

void CDlgSingleComb::PaintTexts(QPainter& painter) {
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  DrawSkinText(painter, Text(LangKey::str_input_key), ToQRect(geo::kInputKeyText), kPageTextColour, left);
  DrawSkinText(painter, Text(LangKey::str_comblist), ToQRect(geo::kListCaption), kPageTextColour, left);
  DrawSkinText(painter, Text(LangKey::str_combkey), ToQRect(geo::kComboCaption), kPageTextColour, left);
  if (m_singleMode) {
    DrawSkinText(painter, m_singleText, ToQRect(geo::kSingleText), kChoiceColour, Qt::AlignCenter);
  } else {
    DrawWrappedSkinText(painter, m_combinationText, ToQRect(geo::kComboText), kChoiceColour,
                        Qt::AlignLeft | Qt::AlignTop);
  }
}

}  // namespace j6
