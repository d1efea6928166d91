// CDlgProfile: the profile page. All seven slots as rows, one of them selected; names and notes edited in
// place, a program chosen for each, automatic switching toggled, files imported and exported. OK writes
// the rows and hands the selected one to the main window; every way out writes the index.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "config/app/profile_list.h"
#include "config/app/profile_page_result.h"
#include "config/controls/file_dialogs.h"
#include "config/controls/gdi_bitmap_btn.h"
#include "config/controls/skinned_window.h"
#include "core/key_assign_table.h"
#include "core/profile_store.h"
#include "platform/message_box.h"

namespace j6 {

struct ProfilePageServices {
  std::string exeDir;
  ProfileStore& store;
  CKeyAssignTable& keyTable;  // for the default files of slots that cannot be read
  IMessageBox& messageBox;
  IFileDialogs& fileDialogs;
};

// Where the program chooser starts: a folder that exists, never made for it.
inline constexpr std::string_view kProgramChooserFolder = "/usr/bin";

class CDlgProfile : public CSkinnedDialog {
  Q_OBJECT

 public:
  CDlgProfile(ProfilePageServices services, int slot, QWidget* owner = nullptr);
  ~CDlgProfile() override;

  int SelectedSlot() const { return m_selected; }
  // The selected row, once the page ended with OK.
  const std::optional<ProfilePageResult>& Result() const { return m_result; }

  CProfileList& List(int slot) { return *m_lists.at(static_cast<size_t>(slot)); }
  CGDIBitmapBtn& CloseButton() { return m_close; }
  CGDIBitmapBtn& OkButton() { return m_ok; }
  CGDIBitmapBtn& CancelButton() { return m_cancel; }
  CGDIBitmapBtn& ImportButton() { return m_import; }
  CGDIBitmapBtn& ExportButton() { return m_export; }

  void done(int result) override;

 protected:
  void PaintTexts(QPainter& painter) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUpButton(CGDIBitmapBtn& button, const skin::Rect& rect, const QString& caption);
  void OnCommand(QWidget* sender);
  void Select(CProfileList& list);
  void CommitAll();
  bool AcceptName(const CProfileList& list, const std::u16string& name);
  void ChooseProgram(CProfileList& list);
  FileDialogOptions ProfileFileOptions();
  void Import();
  void Export();

  ProfilePageServices m_services;
  ProfileRows m_rows;
  std::array<CProfileList*, kProfileSlotCount> m_lists{};
  int m_selected = 0;
  std::optional<ProfilePageResult> m_result;
  bool m_ended = false;
  CGDIBitmapBtn m_close{this};
  CGDIBitmapBtn m_ok{this};
  CGDIBitmapBtn m_cancel{this};
  CGDIBitmapBtn m_import{this};
  CGDIBitmapBtn m_export{this};
};

}  // namespace j6
