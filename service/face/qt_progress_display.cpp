#include "service/face/qt_progress_display.h"

#include "service/face/progress_dlg.h"

namespace j6 {

namespace {

class QtProgressWindow final : public IProgressWindow {
 public:
  explicit QtProgressWindow(const std::string& exeDir) : m_dialog(std::make_unique<CProgressDlg>(exeDir)) {
    m_dialog->ShowInFront();
  }
  ~QtProgressWindow() override { m_dialog->hide(); }

  void SetPos(int pos) override { m_dialog->SetPos(pos); }

 private:
  std::unique_ptr<CProgressDlg> m_dialog;
};

}  // namespace

std::unique_ptr<IProgressWindow> CQtProgressDisplay::CreateProgressWindow() {
  return std::make_unique<QtProgressWindow>(m_exeDir);
}

}  // namespace j6
