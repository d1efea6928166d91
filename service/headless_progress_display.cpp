#include "service/headless_progress_display.h"

#include "platform/win/message_window.h"
#include "service/task_messages.h"

namespace j6 {

namespace {

class HeadlessProgressWindow final : public IProgressWindow {
 public:
  // Nothing to draw and nothing to close: a close request leaves ending the window to the apply.
  HeadlessProgressWindow()
      : m_window(std::u16string(kProgressWindowTitle), [](uint32_t, uint64_t, int64_t) { return 0; }) {}

  void SetPos(int) override {}

 private:
  MessageWindow m_window;
};

}  // namespace

std::unique_ptr<IProgressWindow> CHeadlessProgressDisplay::CreateProgressWindow() {
  return std::make_unique<HeadlessProgressWindow>();
}

}  // namespace j6
