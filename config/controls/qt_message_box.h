// The programs' message boxes on the desktop. Where there is no desktop (the offscreen platform of a
// service or a test run) nobody could answer a dialog: the text goes to the log and the box answers as
// its first button would.
#pragma once

#include "platform/message_box.h"

namespace j6 {

// Whether windows can be seen and answered: false on the offscreen and minimal platforms.
bool HasDesktop();

class CQtMessageBox final : public IMessageBox {
 public:
  int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override;
};

}  // namespace j6
