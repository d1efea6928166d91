// The file dialogs of the desktop.
#pragma once

#include "config/controls/file_dialogs.h"

class QFileDialog;

namespace j6 {

enum class FileDialogKind { kOpen, kSave };

// Sets the dialog up as the options say: mode, filter, folder, name, suffix, overwrite question.
void ConfigureFileDialog(QFileDialog& dialog, FileDialogKind kind, const FileDialogOptions& options);

class CQtFileDialogs final : public IFileDialogs {
 public:
  std::optional<std::string> AskOpenFile(QWidget* parent, const FileDialogOptions& options) override;
  std::optional<std::string> AskSaveFile(QWidget* parent, const FileDialogOptions& options) override;
};

}  // namespace j6
