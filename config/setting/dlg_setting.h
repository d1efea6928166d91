// CDlgSetting: the modal dialog in which the user gives one key a new function. Five pages offer the kinds
// of function, one visible at a time behind five tabs; OK lets the visible page write its choice into the
// key's entry (the others forget theirs), Cancel writes nothing. While the dialog exists it holds the key
// hook library, through which the single-key, combination and macro pages capture key presses. Other code
// finds it under the title "5570K_CDlgSetting"; a WM_CLOSE ends it as Cancel.
#pragma once

#include <array>
#include <memory>

#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/skinned_window.h"
#include "config/keys/key_catch_library.h"
#include "config/setting/key_dialog_services.h"

namespace j6 {

class CRegionDlg;
class CDlgSingleComb;
class CDlgMacro;
class CDlgBase;
class CDlgMedia;
class CDlgMouse;

class CDlgSetting final : public CSkinnedDialog {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 5;

  CDlgSetting(const KeyDialogServices& services, uint8_t keyCode, QWidget* owner);
  ~CDlgSetting() override;

  // The page of an entry's type (1..9), 0 for none.
  static int PageOfType(uint32_t type);

  // Shows page n (1..5; anything else counts as 1): its tab checked, its current function shown, and the
  // key events aimed at it when it captures keys.
  void SwitchPage(int n);
  int CurrentPage() const { return m_currentPage; }
  // The visible page writes, every other page forgets its choice.
  void CommitChoice();

  // Pages by number, for the tests and the screenshots.
  CRegionDlg& Page(int n);
  CDlgSingleComb& SingleCombPage() { return *m_singleComb; }
  CDlgMacro& MacroPage() { return *m_macro; }
  CDlgBase& BasePage() { return *m_base; }
  CDlgMedia& MediaPage() { return *m_media; }
  CDlgMouse& MousePage() { return *m_mouse; }
  const QString& KeyName() const { return m_keyName; }

 protected:
  void PaintTexts(QPainter& painter) override;

 private:
  void OnCommand(QWidget* sender);
  void StopCaptures();
  CGDIBitmapBtn& Tab(int n) { return m_tabs[static_cast<size_t>(n - 1)]; }

  uint8_t m_keyCode;
  int m_currentPage = 1;
  // Loaded before anything else and let go of after the pages are gone.
  CKeyCatchLibrary m_hook;
  QString m_keyName;

  CGDIBitmapBtn m_close{this};
  CGDIBitmapBtn m_ok{this};
  CGDIBitmapBtn m_cancel{this};
  CGDIBitmapBtn m_restore{this};
  std::array<CGDIBitmapBtn, kPageCount> m_tabs{CGDIBitmapBtn{this}, CGDIBitmapBtn{this}, CGDIBitmapBtn{this},
                                               CGDIBitmapBtn{this}, CGDIBitmapBtn{this}};

  std::unique_ptr<CDlgBase> m_base;
  std::unique_ptr<CDlgMacro> m_macro;
  std::unique_ptr<CDlgMouse> m_mouse;
  std::unique_ptr<CDlgMedia> m_media;
  std::unique_ptr<CDlgSingleComb> m_singleComb;
};

}  // namespace j6
