// File dialogs that tests answer: each question is recorded, and the prepared answers are given in turn.
// With no answer left the user cancels.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "config/controls/file_dialogs.h"
#include "config/controls/qt_file_dialogs.h"

namespace j6::testing {

class RecordingFileDialogs final : public IFileDialogs {
 public:
  struct Asked {
    FileDialogKind kind;
    FileDialogOptions options;
  };

  std::optional<std::string> AskOpenFile(QWidget*, const FileDialogOptions& options) override {
    return Answer(FileDialogKind::kOpen, options);
  }
  std::optional<std::string> AskSaveFile(QWidget*, const FileDialogOptions& options) override {
    return Answer(FileDialogKind::kSave, options);
  }

  std::vector<Asked> asked;
  std::deque<std::optional<std::string>> answers;

 private:
  std::optional<std::string> Answer(FileDialogKind kind, const FileDialogOptions& options) {
    asked.push_back({kind, options});
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace j6::testing
