// Choosing a file to open or a name to save under. The windows ask through this interface, so their
// logic runs without a desktop and tests answer in place of the user.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace j6 {

struct FileDialogOptions {
  // Entries separated by ";;", each a name with its patterns in parentheses: "pro (*.pro)".
  std::u16string filter;
  // The folder the dialog starts in. It must exist: the dialog never creates folders.
  std::string startFolder;
  // The name shown at first, such as "*.pro".
  std::u16string initialName;
  // Added, without its dot, to a name given without an extension: "pro".
  std::u16string defaultSuffix;
  // Save only: ask before replacing a file that exists.
  bool confirmOverwrite = true;
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> AskOpenFile(QWidget* parent, const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> AskSaveFile(QWidget* parent, const FileDialogOptions& options) = 0;
};

}  // namespace j6
