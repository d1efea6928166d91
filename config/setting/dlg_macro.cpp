#include "config/setting/dlg_macro.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/swallow_keys.h"
#include "config/keys/key_names.h"
#include "core/settings_store.h"
#include "keycatch/key_catch_api.h"
#include "platform/log/log.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

namespace geo = skin::macro_page;

const TextColours kToggleColours{QColor(88, 95, 105), QColor(143, 148, 167), QColor(233, 85, 19)};
const TextColours kPushColours{QColor(88, 95, 105), QColor(143, 148, 167), QColor(38, 29, 5)};
const ListBoxColours kListColours{QColor(88, 95, 105), QColor(235, 85, 19), QColor(26, 18, 18),
                                  QColor(21, 24, 29)};
constexpr int kListItemHeight = 16;
constexpr int kLoopFieldLength = 3;
constexpr int kDelayFieldLength = 4;

// The leading decimal number of a field's text, as the fields were always read: blanks, a sign, digits;
// 0 when there is none. Far too large numbers stay far too large.
int DecimalValue(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = std::min<int64_t>(value * 10 + (text[i].unicode() - u'0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(negative ? -value : value);
}

// The fields show red figures on black, yellow ones while disabled.
void StyleField(QLineEdit& field, int maxLength) {
  field.setMaxLength(maxLength);
  field.setFrame(false);
  field.setFont(SkinFont(14, 400));
  QPalette pal = field.palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, Qt::black);
    pal.setColor(group, QPalette::Window, Qt::black);
    pal.setColor(group, QPalette::Text,
                 group == QPalette::Disabled ? QColor(255, 255, 0) : QColor(255, 0, 0));
  }
  field.setPalette(pal);
  field.setAutoFillBackground(true);
}

QString DelayText(int32_t delay) {
  return QString::number(delay) + QStringLiteral(" ms");
}

// Milliseconds from one event to the next on the monotonic clock, never negative, at most what a delay
// can hold.
int32_t DelayBetween(SteadyTime earlier, SteadyTime later) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(later - earlier).count();
  return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

CDlgMacro::CDlgMacro(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook,
                     QWidget* parent)
    : CRegionDlg(services, keyCode, parent),
      m_hook(hook),
      m_messageWindow(u"CDlgMacro", [this](uint32_t msg, uint64_t wParam,
                                           int64_t lParam) { return OnMessage(msg, wParam, lParam); }),
      m_nameList(kNameListId, services.exeDir, this),
      m_eventList(kEventListId, services.exeDir, this),
      m_loopField(this),
      m_delayField(this) {
  // Names for finding the controls from outside, as tests driving the running program do.
  setObjectName(QStringLiteral("macroPage"));
  m_nameList.setObjectName(QStringLiteral("macroNameList"));
  m_eventList.setObjectName(QStringLiteral("macroEventList"));
  m_loopField.setObjectName(QStringLiteral("loopCountField"));
  m_delayField.setObjectName(QStringLiteral("delayField"));
  m_loopToggle.setObjectName(QStringLiteral("loopToggle"));
  m_delayToggle.setObjectName(QStringLiteral("recordDelaysToggle"));
  m_setDelay.setObjectName(QStringLiteral("setDelayButton"));
  m_record.setObjectName(QStringLiteral("recordButton"));
  m_new.setObjectName(QStringLiteral("newMacroButton"));
  m_delete.setObjectName(QStringLiteral("deleteMacroButton"));

  for (CListBoxEx* list : {&m_nameList, &m_eventList}) {
    list->SetItemHeight(kListItemHeight);
    list->SetColours(kListColours);
    connect(list, &CListBoxEx::ParentMessage, this, &CDlgMacro::OnListMessage);
  }
  m_nameList.setGeometry(ToQRect(geo::kNameList));
  m_nameList.SetEditable(true);
  m_eventList.setGeometry(ToQRect(geo::kEventList));
  m_eventList.SetEditable(false);

  for (CGDIBitmapBtn* button : {&m_loopToggle, &m_delayToggle, &m_setDelay, &m_record, &m_new, &m_delete}) {
    connect(button, &CSkinButton::Command, this, &CDlgMacro::OnCommand);
  }
  m_loopToggle.SetToggleMode(true);
  m_delayToggle.SetToggleMode(true);
  // Only the user's own typing is answered; the page's rewriting of a field must not come back to it.
  connect(&m_loopField, &QLineEdit::textEdited, this, &CDlgMacro::OnLoopFieldEdited);
  connect(&m_delayField, &QLineEdit::textEdited, this, &CDlgMacro::OnDelayFieldEdited);
  // The fields' focus switches reporting off and on while recording.
  m_loopField.installEventFilter(this);
  m_delayField.installEventFilter(this);
  // While a name is edited in place the page sees its keys before the dialog's own filters, which would
  // swallow the Enter and Escape the editor needs; otherwise those filters alone deal with them.
  connect(&m_nameList, &CListBoxEx::Editing, this, [this](bool open) {
    if (open) {
      qApp->installEventFilter(this);
    } else {
      qApp->removeEventFilter(this);
    }
  });

  LoadSkin();
  m_hook.SetWindowHwnd(m_messageWindow.Handle());
  RebuildList();
}

CDlgMacro::~CDlgMacro() {
  qApp->removeEventFilter(this);
  m_hook.SetHookStatus(0);
  m_hook.RemoveHook();
}

void CDlgMacro::LoadSkin() {
  LoadPageSkins("Macro");
  const SkinSet& skins = Skins();
  const auto place = [&](CGDIBitmapBtn& button, const skin::Rect& rect, LangKey caption,
                         const TextColours& colours) {
    button.setGeometry(ToQRect(rect));
    button.SetImages(skins.normal, skins.over, skins.down, skins.normal, rect);
    button.SetTextColours(colours);
    button.SetCaption(ToQString(LangText(caption)));
  };
  place(m_loopToggle, geo::kLoopToggle, LangKey::str_looptimes, kToggleColours);
  place(m_delayToggle, geo::kDelayToggle, LangKey::str_autodelay, kToggleColours);
  place(m_setDelay, geo::kSetDelay, LangKey::str_modifydelay, kPushColours);
  place(m_record, geo::kRecord, LangKey::str_startrecord, kPushColours);
  place(m_new, geo::kNew, LangKey::str_new, kPushColours);
  place(m_delete, geo::kDelete, LangKey::str_del, kPushColours);

  m_loopField.setGeometry(ToQRect(geo::kLoopField));
  StyleField(m_loopField, kLoopFieldLength);
  m_loopField.setText(QStringLiteral("1"));
  m_loopField.setEnabled(false);
  m_delayField.setGeometry(ToQRect(geo::kDelayField));
  StyleField(m_delayField, kDelayFieldLength);
  m_delayField.setText(QString::number(kMinDelay));
}

// ---- page operations

void CDlgMacro::RestoreDefault() {
  StopRecording();
  WriteEntry(TypeDefault, 0, false);
  m_nameList.SetCurSel(-1);
  m_eventList.ResetContent();
}

void CDlgMacro::Apply() {
  StopRecording();
  SaveMacros();
  const int selected = Selected();
  if (selected >= 0) {
    WriteEntry(TypeMacro, static_cast<uint32_t>(selected), true);
  } else {
    WriteEntry(TypeDefault, 0, true);
  }
}

void CDlgMacro::ShowCurrent() {
  StopRecording();
  RebuildList();
  const KeyAssignment entry = Entry();
  if (entry.type == TypeMacro && entry.value < static_cast<uint32_t>(MacroCount())) {
    const int index = static_cast<int>(entry.value);
    m_nameList.SetCurSel(index);
    ShowEvents(index);
    return;
  }
  // No macro chosen: no events of one either.
  m_eventList.ResetContent();
  if (entry.type != TypeMacro) SetLoopFieldText(1);
}

void CDlgMacro::ClearChoice() {
  m_eventList.ResetContent();
  m_nameList.SetCurSel(-1);
}

void CDlgMacro::StopRecording() {
  m_recording = false;
  m_hook.SetHookStatus(0);
  SetRecordLook(false);
  m_delayToggle.SetChecked(false);
  m_recordDelays = false;
  m_loopField.setEnabled(false);
  m_loopToggle.SetChecked(false);
}

// ---- messages

int64_t CDlgMacro::OnMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (msg == keycatch::kKeyEventMessage) OnKeyEvent(wParam, lParam);
  return 0;
}

void CDlgMacro::OnListMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (wParam != kNameListId) return;
  if (msg == kListItemEditedMessage && lParam != -1) OnRename(static_cast<int>(lParam));
  if (msg == kListSelChangedMessage) OnSelectionChanged();
}

void CDlgMacro::OnCommand(QWidget* sender) {
  if (sender == &m_record) {
    OnRecordButton();
  } else if (sender == &m_delayToggle) {
    OnDelayToggle();
  } else if (sender == &m_loopToggle) {
    OnLoopToggle();
  } else if (sender == &m_new) {
    OnNew();
  } else if (sender == &m_delete) {
    OnDelete();
  } else if (sender == &m_setDelay) {
    OnSetDelay();
  }
}

bool CDlgMacro::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
    // No key events while the user types a number: the keys are meant for the field.
    if (m_recording && (watched == &m_loopField || watched == &m_delayField)) {
      m_hook.SetHookStatus(type == QEvent::FocusIn ? 0 : 1);
    }
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
    return false;
  // While recording the hook takes every key (it swallows them itself).
  if (m_recording || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != this && !isAncestorOf(widget)) return false;
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  if (!SwallowConfirmKeys::IsSwallowedKey(keyEvent->key())) return false;
  if (type == QEvent::ShortcutOverride) {
    event->accept();  // no shortcut either
  } else {
    ForwardToNameEditor(*keyEvent);
  }
  return true;
}

void CDlgMacro::ForwardToNameEditor(const QKeyEvent& event) {
  if (m_nameList.InPlaceEditor() == nullptr || event.type() != QEvent::KeyRelease) return;
  // What the editor does with these keys: Enter takes the new name, Escape keeps the old one.
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) m_nameList.CommitEdit();
  if (event.key() == Qt::Key_Escape) m_nameList.CancelEdit();
}

// ---- recording

void CDlgMacro::OnKeyEvent(uint64_t wParam, int64_t lParam) {
  // A held key repeats with the same code and flags: one press only.
  if (wParam == m_lastKey && lParam == m_lastFlags) return;
  if (!m_recording) return;
  tagMacroInfo* macro = SelectedMacro();
  if (macro == nullptr) return;
  tagMacroInfo& info = *macro;
  if (info.eventCount >= kMacroEventLimit) return;

  const SteadyTime now = ProcessClock().Now();
  if (info.delaysRecorded != 0 && m_lastTime && m_recordDelays && info.eventCount > 0) {
    const int32_t delay = DelayBetween(*m_lastTime, now);
    info.events[info.eventCount - 1].delay = delay;
    if (delay > 0) m_eventList.AddItem(ListItemKind::kDelay, DelayText(delay));
  }
  const bool released = (lParam & keycatch::kKeyReleased) != 0;
  const auto code = static_cast<uint8_t>(wParam & 0xFF);
  info.events[info.eventCount] = MacroEvent{code, static_cast<uint8_t>(released ? 1 : 0), 0};
  ++info.eventCount;
  m_eventList.AddItem(released ? ListItemKind::kKeyUp : ListItemKind::kKeyDown,
                      ToQString(DisplayKeyName(code)));
  m_eventList.SetCurSel(m_eventList.count() - 1);
  m_eventList.scrollToBottom();
  m_lastKey = wParam;
  m_lastFlags = lParam;
  m_lastTime = now;
}

void CDlgMacro::OnRecordButton() {
  tagMacroInfo* macro = SelectedMacro();
  if (macro == nullptr) return;
  m_recording = !m_recording;
  m_hook.SetHookStatus(m_recording ? 1 : 0);
  SetRecordLook(m_recording);
  if (m_recording) {
    // A new take: the events go, the macro's name, loop and delay settings stay.
    macro->events = {};
    macro->eventCount = 0;
    m_eventList.ResetContent();
  } else if (m_delayToggle.IsChecked()) {
    m_delayToggle.SetChecked(false);
    m_recordDelays = false;
    macro->delaysRecorded = 0;
    m_lastTime.reset();
  }
}

void CDlgMacro::OnDelayToggle() {
  tagMacroInfo* macro = SelectedMacro();
  if (macro == nullptr) return;
  if (!m_recording) {
    m_delayToggle.SetChecked(false);
    m_recordDelays = false;
    return;
  }
  const bool on = !m_delayToggle.IsChecked();
  m_delayToggle.SetChecked(on);
  m_recordDelays = on;
  macro->delaysRecorded = on ? 1 : 0;
  // The next event gets no delay before it: the time until now was not spent recording delays.
  m_lastTime.reset();
}

void CDlgMacro::SetRecordLook(bool recording) {
  m_record.SetChecked(recording);
  m_record.SetCaption(ToQString(LangText(recording ? LangKey::str_endrecord : LangKey::str_startrecord)));
}

// ---- the macro list

int CDlgMacro::Selected() const {
  const int index = m_nameList.GetCurSel();
  return index >= 0 && index < MacroCount() ? index : -1;
}

tagMacroInfo* CDlgMacro::SelectedMacro() {
  const int index = Selected();
  return index < 0 ? nullptr : &m_macros.At(index);
}

void CDlgMacro::RebuildList() {
  m_macros.Rebuild(Services().settings.macroSetting);
  m_nameList.ResetContent();
  for (int i = 0; i < m_macros.Count(); ++i)
    m_nameList.AddItem(ListItemKind::kText, ToQString(NameText(m_macros.At(i).name)));
  m_nameList.SetCurSel(-1);
}

void CDlgMacro::SaveMacros() {
  MacroSettingBytes& image = Services().settings.macroSetting;
  for (const uint8_t code : m_macros.Save(image, Services().keyTable, KeyCode()))
    PostMessage(Services().mainWindow, kKeyAssignedMessage, 0, code);
  // A failed write leaves the image, which the main window's next save writes.
  if (!CEditedMacros::Store(Services().registry, image))
    log::Warning("the macros were not stored; the main window's next save writes them");
}

void CDlgMacro::OnNew() {
  StopRecording();
  if (m_nameList.count() >= kMacrosMade) return;
  m_eventList.ResetContent();
  m_loopField.setEnabled(false);
  m_loopToggle.SetChecked(false);
  m_delayToggle.SetChecked(false);

  tagMacroInfo macro{};
  macro.loopCount = 1;
  const std::u16string name = m_macros.FreeName(LangText(LangKey::str_newmacro));
  // The line first: adding it selects it, and that selection is of no macro yet.
  m_nameList.AddItem(ListItemKind::kText, ToQString(name));
  m_macros.Add(macro, name, kMacrosMade);
  SetLoopFieldText(1);
}

void CDlgMacro::OnDelete() {
  StopRecording();
  const int index = Selected();
  if (index < 0) return;
  // A rename still open is of the line going; the buttons take no focus, so it would outlive the line.
  m_nameList.CancelEdit();
  if (const auto user = m_macros.Remove(index, Services().keyTable, KeyCode()))
    PostMessage(Services().mainWindow, kMsgAssignmentReset, Handle(), *user);
  {
    // Taking the line moves the selection; that move is the page's, not the user's.
    const QSignalBlocker quiet(m_nameList);
    delete m_nameList.takeItem(index);
  }
  m_eventList.ResetContent();
  if (MacroCount() == 0) {
    m_nameList.SetCurSel(-1);
    m_loopToggle.SetChecked(false);
    m_delayToggle.SetChecked(false);
    m_loopField.setEnabled(false);
    return;
  }
  const int next = std::min(index, MacroCount() - 1);
  m_nameList.SetCurSel(next);
  ShowEvents(next);
}

void CDlgMacro::OnRename(int index) {
  if (index < 0 || index >= MacroCount()) return;
  m_loopToggle.setEnabled(true);
  m_delayToggle.setEnabled(true);
  // The line shows the name as stored, cut to what the record holds.
  m_nameList.item(index)->setText(ToQString(
      m_macros.Rename(index, m_nameList.ItemText(index).toStdU16String(), LangText(LangKey::str_newmacro))));
  ShowEvents(index);
}

void CDlgMacro::OnSelectionChanged() {
  if (m_recording) {
    // The take ends with what it has; the delay toggle and the macro's flags stay as they are.
    m_recording = false;
    m_hook.SetHookStatus(0);
    SetRecordLook(false);
  }
  const int index = Selected();
  if (index < 0) return;
  m_loopToggle.setEnabled(true);
  m_delayToggle.setEnabled(true);
  ShowEvents(index);
}

// ---- loops and delays

void CDlgMacro::OnLoopToggle() {
  tagMacroInfo* macro = SelectedMacro();
  if (macro == nullptr) return;
  if (m_loopToggle.IsChecked()) {
    m_loopToggle.SetChecked(false);
    m_loopField.setEnabled(false);
  } else {
    m_loopToggle.SetChecked(true);
    m_loopField.setEnabled(true);
    macro->loopEnabled = 1;
  }
}

void CDlgMacro::OnLoopFieldEdited() {
  tagMacroInfo* macro = SelectedMacro();
  if (macro == nullptr || macro->loopEnabled == 0) return;
  int n = DecimalValue(m_loopField.text());
  if (n <= 0) {
    n = 1;
    SetLoopFieldText(n);
  } else if (n > kMaxLoopCount) {
    n = kMaxLoopCount;
    SetLoopFieldText(n);
  }
  macro->loopCount = n;
}

void CDlgMacro::OnDelayFieldEdited() {
  int n = DecimalValue(m_delayField.text());
  if (n < kMinDelay) {
    n = kMinDelay;  // the field keeps what is being typed
  } else if (n > kMaxDelay) {
    n = kMaxDelay;
    m_delayField.setText(QString::number(n));
  }
  m_delayValue = n;
}

void CDlgMacro::OnSetDelay() {
  tagMacroInfo* macro = SelectedMacro();
  const int item = m_eventList.GetCurSel();
  if (macro == nullptr || item < 0 || m_eventList.ItemKind(item) != ListItemKind::kDelay) return;
  // A delay line follows the event it belongs to.
  int events = 0;
  for (int i = 0; i < item; ++i) {
    if (m_eventList.ItemKind(i) != ListItemKind::kDelay) ++events;
  }
  const int event = events - 1;
  if (event < 0 || event >= kMacroEventCapacity) return;
  macro->events[static_cast<size_t>(event)].delay = m_delayValue > 0 ? m_delayValue : kMinDelay;
  FillEventList(*macro);
  m_eventList.SetCurSel(item);
}

void CDlgMacro::SetLoopFieldText(int loopCount) {
  m_loopField.setText(QString::number(loopCount));
}

// ---- showing a macro

void CDlgMacro::FillEventList(const tagMacroInfo& info) {
  m_eventList.ResetContent();
  // Foreign data may claim more events than the record holds.
  const int count = std::min<int>(info.eventCount, kMacroEventCapacity);
  for (int i = 0; i < count; ++i) {
    const MacroEvent& event = info.events[static_cast<size_t>(i)];
    m_eventList.AddItem(event.direction == 1 ? ListItemKind::kKeyUp : ListItemKind::kKeyDown,
                        ToQString(DisplayKeyName(event.keyCode)));
    if (event.delay != 0) m_eventList.AddItem(ListItemKind::kDelay, DelayText(event.delay));
  }
}

void CDlgMacro::ShowEvents(int index) {
  if (index < 0 || index >= MacroCount()) return;
  const tagMacroInfo& info = m_macros.At(index);
  FillEventList(info);
  m_delayToggle.SetChecked(false);
  SetLoopFieldText(info.loopCount);
  m_loopToggle.SetChecked(false);
  m_loopField.setEnabled(false);
}

void CDlgMacro::PaintTexts(QPainter& painter) {
  DrawSkinText(painter, ToQString(LangText(LangKey::str_macrolist)), ToQRect(geo::kMacroListCaption),
               kPageTextColour, Qt::AlignLeft | Qt::AlignVCenter);
  DrawSkinText(painter, ToQString(LangText(LangKey::str_editlist)), ToQRect(geo::kEventListCaption),
               kPageTextColour, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace j6
