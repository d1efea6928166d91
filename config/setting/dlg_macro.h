// CDlgMacro: page 2 of the key assignment dialog, the user's macros. A macro is a named sequence of key
// presses and releases, each with an optional delay after it, played a number of times. The page keeps
// the list of macros (rebuilt from the MacroSetting image whenever it is shown, written back by Apply),
// records a macro from real key presses that the hook library reports to the page's window, lets the
// user set loop counts and delays, and gives the edited key the chosen macro.
#pragma once

#include <QLineEdit>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/list_box_ex.h"
#include "config/keys/key_catch_library.h"
#include "config/setting/region_dlg.h"
#include "core/edited_list.h"
#include "core/settings_record.h"
#include "platform/runtime/deadline.h"
#include "platform/win/message_window.h"

namespace j6 {

class CDlgMacro final : public CRegionDlg {
  Q_OBJECT

 public:
  static constexpr int kNameListId = 10001;
  static constexpr int kEventListId = 10002;
  static constexpr int kLoopFieldId = 1000;
  static constexpr int kDelayFieldId = 1001;
  // As many macros as the keyboard has macro blocks can be made here; the stored value has room for more.
  static constexpr int kMacrosMade = 11;
  static constexpr int kMaxLoopCount = 200;
  static constexpr int kMinDelay = 50;
  static constexpr int kMaxDelay = 6349;

  // Makes itself the target of the hook's key events and shows the stored macros, none chosen.
  CDlgMacro(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook, QWidget* parent);
  // Reporting off and the hook removed: no key event may arrive for a page that is gone.
  ~CDlgMacro() override;

  WindowHandle Handle() const { return m_messageWindow.Handle(); }

  void LoadSkin() override;
  // Stops recording, chooses no macro and makes the key unassigned at once (saved with the main window).
  void RestoreDefault() override;
  // Stops recording, writes the macro list (image and registry) and gives the key the chosen macro.
  void Apply() override;
  // Stops recording, rebuilds the list from the image and chooses the key's macro when it has one.
  void ShowCurrent() override;
  void ClearChoice() override;

  // Ends a recording: the hook stops reporting, both toggles are off and the loop field is disabled.
  void StopRecording();

  bool IsRecording() const { return m_recording; }
  // The macros as edited here, in list order.
  int MacroCount() const { return m_macros.Count(); }
  const tagMacroInfo& Macro(int index) const { return m_macros.At(index); }

 protected:
  void PaintTexts(QPainter& painter) override;
  // Focus on the fields switches the hook off while recording; Enter, Escape and Space of the page go
  // to the name list's in-place editor and nowhere else.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A macro being edited, with its index in the image the list was rebuilt from (kNotStored when it was
  // made since), so the keys that refer to it can follow it when the list is written.
  int64_t OnMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
  void OnListMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
  void OnCommand(QWidget* sender);

  void OnKeyEvent(uint64_t wParam, int64_t lParam);
  void OnRecordButton();
  void OnDelayToggle();
  void OnLoopToggle();
  void OnNew();
  void OnDelete();
  void OnSetDelay();
  void OnRename(int index);
  void OnSelectionChanged();
  void OnLoopFieldEdited();
  void OnDelayFieldEdited();
  void ForwardToNameEditor(const QKeyEvent& event);

  int Selected() const;
  tagMacroInfo* SelectedMacro();
  void RebuildList();
  // Writes the list into the image and the registry; the other keys on its macros follow them.
  void SaveMacros();
  // The macro's events and delays in the event list, the last one selected.
  void FillEventList(const tagMacroInfo& info);
  void ShowEvents(int index);
  void SetRecordLook(bool recording);
  void SetLoopFieldText(int loopCount);

  CKeyCatchLibrary& m_hook;
  MessageWindow m_messageWindow;

  CListBoxEx m_nameList;
  CListBoxEx m_eventList;
  QLineEdit m_loopField;
  QLineEdit m_delayField;
  CGDIBitmapBtn m_loopToggle{this};
  CGDIBitmapBtn m_delayToggle{this};
  CGDIBitmapBtn m_setDelay{this};
  CGDIBitmapBtn m_record{this};
  CGDIBitmapBtn m_new{this};
  CGDIBitmapBtn m_delete{this};

  CEditedMacros m_macros;  // the edited copy of the list, in the name list's order

  bool m_recording = false;
  bool m_recordDelays = false;
  uint64_t m_lastKey = 0;
  int64_t m_lastFlags = 0;
  std::optional<SteadyTime> m_lastTime;  // of the last recorded event
  int m_delayValue = 0;                  // last typed into the delay field, 50..6349 once typed
};

}  // namespace j6
