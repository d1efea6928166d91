#include "service/headless_progress_display.h"

#include "platform/win/message_window.h"
#include "service/task_messages.h"

namespace j6 {

namespace {

class HeadlessProgressWindow final : public IProgressWindow {
 public:
  explicit HeadlessProgressWindow(std::shared_ptr<std::vector<int>> positions)
      : m_positions(std::move(positions)),
        // Nothing to draw and nothing to close: a close request leaves ending the window to the apply.
        m_window(std::u16string(kProgressWindowTitle), [](uint32_t, uint64_t, int64_t) { return 0; }) {
    m_positions->clear();
  }

  void SetPos(int pos) override { m_positions->push_back(pos); }

 private:
  std::shared_ptr<std::vector<int>> m_positions;
  MessageWindow m_window;
};

}  // namespace

std::unique_ptr<IProgressWindow> CHeadlessProgressDisplay::CreateProgressWindow() {
  return std::make_unique<HeadlessProgressWindow>(m_positions);
}

}  // namespace j6
