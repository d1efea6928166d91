// The service's message boxes: a dialog on a desktop; on a service without one (the offscreen platform)
// the text goes to the log, since nobody could answer a dialog there.
#pragma once

#include "platform/message_box.h"

namespace j6 {

class CServiceMessageBox final : public IMessageBox {
 public:
  int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override;
};

}  // namespace j6
