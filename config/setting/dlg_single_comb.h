// CDlgSingleComb: page 1 of the key assignment dialog. The edited key either sends one other key instead
// (single key, type 9) or a combination of up to four keys pressed together (type 8, the value being the
// combination's position in the one list all keys share, kept in CombSetting). Both are captured from
// real key presses reported by the key hook library. The page also edits the combination list: new,
// delete, rename in place and the keys of each; the list is written back only by OK in combination mode.
#pragma once

#include <QString>

#include <cstdint>

#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/list_box_ex.h"
#include "config/keys/key_catch_library.h"
#include "config/setting/region_dlg.h"
#include "core/edited_list.h"
#include "core/settings_record.h"
#include "platform/win/message_window.h"

namespace j6 {

class CDlgSingleComb final : public CRegionDlg {
  Q_OBJECT

 public:
  enum class Mode { kCombination = 1, kSingleKey = 2 };
  static constexpr int kListId = 102;
  static constexpr int kMaxCombinations = kCombRecordCount;

  // Makes itself the target of the hook's key events; opens in single key mode.
  CDlgSingleComb(const KeyDialogServices& services, uint8_t keyCode, CKeyCatchLibrary& hook, QWidget* parent);

  WindowHandle Handle() const { return m_messageWindow.Handle(); }

  void LoadSkin() override;
  void RestoreDefault() override;
  void Apply() override;
  void ShowCurrent() override;
  void ClearChoice() override;

  // Ends both captures (the single key's and the combination's).
  void StopCaptures();
  void SetMode(Mode mode);

  // State, for the dialog's tests and the screenshots.
  Mode CurrentMode() const { return m_singleMode ? Mode::kSingleKey : Mode::kCombination; }
  bool IsCapturing() const { return m_capturing; }
  uint8_t CapturedKey() const { return m_capturedKey; }
  const QString& SingleText() const { return m_singleText; }
  const QString& CombinationText() const { return m_combinationText; }
  // The edited copy of the combination list, in the list box's order.
  const CEditedCombinations& Combinations() const { return m_combinations; }

 protected:
  void PaintTexts(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int64_t OnMessage(uint32_t msg, uint64_t wParam, int64_t lParam);
  int64_t OnKeyEvent(uint64_t code, int64_t flags);
  void OnCommand(QWidget* sender);
  void OnListMessage(uint32_t msg, uint64_t wParam, int64_t lParam);

  void StartSingleCapture();
  void StopSingleCapture();
  void StartComboCapture();
  void StopComboCapture();

  void ShowCombination(int index);
  void NewCombination();
  void DeleteCombination();
  void RenameCombination(int index);
  void SaveCombinations();
  void RebuildList();

  void SetSingleText(const QString& text);
  void SetCombinationText(const QString& text);

  CKeyCatchLibrary& m_hook;
  MessageWindow m_messageWindow;

  bool m_singleMode = true;
  bool m_capturing = false;
  uint8_t m_capturedKey = 0;
  QString m_singleText;
  QString m_combinationText;

  // The edited copy of the list, in the list box's order.
  CEditedCombinations m_combinations;

  CListBoxEx* m_list = nullptr;
  CGDIBitmapBtn m_singleCapture{this};
  CGDIBitmapBtn m_comboCapture{this};
  CGDIBitmapBtn m_delete{this};
  CGDIBitmapBtn m_new{this};
  CGDIBitmapBtn m_singleModeButton{this};
  CGDIBitmapBtn m_comboModeButton{this};
};

}  // namespace j6
