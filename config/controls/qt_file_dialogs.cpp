#include "config/controls/qt_file_dialogs.h"

#include <QFileDialog>

#include "config/controls/skin_text.h"

namespace j6 {

namespace {

std::optional<std::string> Ask(QWidget* parent, FileDialogKind kind, const FileDialogOptions& options) {
  QFileDialog dialog(parent);
  ConfigureFileDialog(dialog, kind, options);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

}  // namespace

void ConfigureFileDialog(QFileDialog& dialog, FileDialogKind kind, const FileDialogOptions& options) {
  dialog.setAcceptMode(kind == FileDialogKind::kSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(kind == FileDialogKind::kSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!options.filter.empty()) dialog.setNameFilters(ToQString(options.filter).split(QStringLiteral(";;")));
  // Only an existing folder is shown; a missing one is left to the caller to create.
  if (!options.startFolder.empty()) dialog.setDirectory(QString::fromStdString(options.startFolder));
  if (!options.initialName.empty()) dialog.selectFile(ToQString(options.initialName));
  dialog.setDefaultSuffix(ToQString(options.defaultSuffix));
  dialog.setOption(QFileDialog::DontConfirmOverwrite,
                   kind == FileDialogKind::kSave && !options.confirmOverwrite);
  // No new folders, renames or deletions from inside the dialog: it only picks a name.
  dialog.setOption(QFileDialog::ReadOnly, true);
}

std::optional<std::string> CQtFileDialogs::AskOpenFile(QWidget* parent, const FileDialogOptions& options) {
  return Ask(parent, FileDialogKind::kOpen, options);
}

std::optional<std::string> CQtFileDialogs::AskSaveFile(QWidget* parent, const FileDialogOptions& options) {
  return Ask(parent, FileDialogKind::kSave, options);
}

}  // namespace j6
