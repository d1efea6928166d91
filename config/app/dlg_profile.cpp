#include "config/app/dlg_profile.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <filesystem>
#include <utility>

#include "config/controls/confirm_dialog.h"
#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/window_drag.h"
#include "core/profile_rules.h"
#include "text/language_strings.h"

namespace j6 {

namespace {
namespace pp = skin::profile_page;
const QColor kTextColour(88, 95, 105);
}  // namespace

CDlgProfile::CDlgProfile(ProfilePageServices services, int slot, QWidget* owner)
    : CSkinnedDialog(services.exeDir, u"CDlgProfile", owner), m_services(std::move(services)) {
  setWindowTitle(ToQString(LangText(LangKey::str_profile_title)));
  LoadSkins("Profile", pp::kSize, SkinKind::kWithAlternates);
  SetUpButton(m_close, pp::kClose, {});
  SetUpButton(m_import, pp::kImport, ToQString(LangText(LangKey::str_import)));
  SetUpButton(m_export, pp::kExport, ToQString(LangText(LangKey::str_export)));
  SetUpButton(m_ok, pp::kOk, ToQString(LangText(LangKey::str_OK)));
  SetUpButton(m_cancel, pp::kCancel, ToQString(LangText(LangKey::str_Cancel)));

  m_services.store.LoadRows(m_rows, m_services.keyTable);
  ProfileListHost host;
  host.pressed = [this](CProfileList& list) { Select(list); };
  host.acceptName = [this](const CProfileList& list, const std::u16string& name) {
    return AcceptName(list, name);
  };
  host.chooseProgram = [this](CProfileList& list) { ChooseProgram(list); };
  for (int i = 0; i < kProfileSlotCount; ++i) {
    m_lists[static_cast<size_t>(i)] =
        new CProfileList(*this, i, m_rows[static_cast<size_t>(i)], Skins(), host);
  }
  Select(List(slot >= 0 && slot < kProfileSlotCount ? slot : 0));

  // A press on the page's surface commits the edits before it moves the page: this filter, installed
  // after the drag's, runs before it.
  new WindowDrag(*this);
  installEventFilter(this);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) CommitAll();
  });
}

CDlgProfile::~CDlgProfile() = default;

void CDlgProfile::SetUpButton(CGDIBitmapBtn& button, const skin::Rect& rect, const QString& caption) {
  button.setGeometry(ToQRect(rect));
  button.SetImages(Skins().normal, Skins().over, Skins().down, Skins().normal, rect);
  if (!caption.isEmpty()) {
    button.SetCaption(caption);
    button.SetTextColours(kConfirmButtonColours);
  }
  connect(&button, &CSkinButton::Command, this, &CDlgProfile::OnCommand);
}

void CDlgProfile::PaintTexts(QPainter& painter) {
  DrawSkinText(painter, ToQString(LangText(LangKey::str_profile_title)), ToQRect(pp::kTitleText), kTextColour,
               Qt::AlignCenter);
  const LangKey headings[] = {LangKey::str_settingdoc, LangKey::str_docname, LangKey::str_autopath,
                              LangKey::str_autoswitch};
  for (size_t i = 0; i < pp::kHeadings.size(); ++i) {
    DrawSkinText(painter, ToQString(LangText(headings[i])), ToQRect(pp::kHeadings[i]), kTextColour,
                 Qt::AlignCenter);
  }
}

bool CDlgProfile::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::MouseButtonPress) CommitAll();
  return CSkinnedDialog::eventFilter(watched, event);
}

void CDlgProfile::Select(CProfileList& list) {
  for (CProfileList* other : m_lists) {
    if (other != &list) other->SetSelected(false);
  }
  list.SetSelected(true);
  m_selected = list.Slot();
}

void CDlgProfile::CommitAll() {
  for (CProfileList* list : m_lists) {
    if (list != nullptr) list->CommitEdits();
  }
}

bool CDlgProfile::AcceptName(const CProfileList& list, const std::u16string& name) {
  const std::u16string problem = ProfileRenameProblem(m_rows, list.Slot(), name);
  if (problem.empty()) return true;
  m_services.messageBox.Show(problem, LangText(LangKey::str_profile_title), kMbOk | kMbIconWarning);
  return false;
}

void CDlgProfile::ChooseProgram(CProfileList& list) {
  FileDialogOptions options;
  options.filter = u"Programs (*)";
  std::error_code ec;
  options.startFolder =
      std::filesystem::is_directory(kProgramChooserFolder, ec) ? std::string(kProgramChooserFolder) : "/";
  const std::optional<std::string> chosen = m_services.fileDialogs.AskOpenFile(this, options);
  if (!chosen) return;
  list.Row().SetProgram(BoundProgramPath(*chosen));
  list.ShowRow();
}

FileDialogOptions CDlgProfile::ProfileFileOptions() {
  FileDialogOptions options;
  options.filter = u"pro (*.pro)";
  // Our own profile folder is made when missing; without one the dialog starts at home.
  std::error_code ec;
  if (m_services.store.Paths().Known()) {
    const std::string folder = FileSystemPath(m_services.store.Paths().ProfileDir());
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::is_directory(folder, ec)) options.startFolder = folder;
  }
  if (options.startFolder.empty()) options.startFolder = QDir::homePath().toStdString();
  options.initialName = u"*.pro";
  options.defaultSuffix = u"pro";
  options.confirmOverwrite = true;
  return options;
}

void CDlgProfile::Import() {
  const std::optional<std::string> chosen = m_services.fileDialogs.AskOpenFile(this, ProfileFileOptions());
  if (!chosen) return;
  CProfileList& list = List(m_selected);
  if (m_services.store.ImportRow(list.Row(), ProgramPath(*chosen))) list.ShowRow();
}

void CDlgProfile::Export() {
  const std::optional<std::string> chosen = m_services.fileDialogs.AskSaveFile(this, ProfileFileOptions());
  if (!chosen) return;
  m_services.store.ExportRow(List(m_selected).Row(), ProgramPath(*chosen));
}

void CDlgProfile::OnCommand(QWidget* sender) {
  CommitAll();
  if (sender == &m_close) {
    PostMessage(Handle(), kWmClose, 0, 0);
  } else if (sender == &m_ok) {
    if (m_selected >= 0 && m_selected < kProfileSlotCount) {
      m_result = ProfilePageResult{m_selected, m_rows[static_cast<size_t>(m_selected)]};
    }
    m_services.store.WriteRows(m_rows);
    done(QDialog::Accepted);
  } else if (sender == &m_cancel) {
    done(QDialog::Rejected);
  } else if (sender == &m_import) {
    Import();
  } else if (sender == &m_export) {
    Export();
  }
}

void CDlgProfile::done(int result) {
  if (!m_ended) {
    m_ended = true;
    CommitAll();
    m_services.store.WriteIndex(m_rows);
  }
  if (result != QDialog::Accepted) m_result.reset();
  CSkinnedDialog::done(result);
}

}  // namespace j6
