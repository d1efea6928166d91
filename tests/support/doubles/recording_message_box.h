// A message box that records what it was asked and gives prepared answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"

namespace j6 {

// kIdOk answers once no prepared answer is left.
class RecordingMessageBox final : public IMessageBox {
 public:
  struct Shown {
    std::u16string text;
    std::u16string caption;
    unsigned type;
  };

  int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override {
    shown.push_back({std::u16string(text), std::u16string(caption), type});
    if (answers.empty()) return kIdOk;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }

  std::vector<Shown> shown;
  std::vector<int> answers;
};

}  // namespace j6
