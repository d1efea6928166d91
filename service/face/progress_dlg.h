// CProgressDlg: the small window a full apply shows, drawn from the progress skins with a bar that follows
// the apply's positions. It is always on top, has no taskbar entry and no owner. Other programs find it by
// its bus title "J6_Progressbar" while an apply runs; the desktop shows the language's caption. A
// WM_CLOSE only hides it, since the apply that made it still holds it and goes on moving its bar.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/win/message_window.h"
#include "service/face/png_h_progress_bar.h"

namespace j6 {

inline constexpr int kProgressBarId = 0x801;

class CProgressDlg final : public QWidget {
 public:
  // exeDir ends with '/'; the images are read from its folder "skins".
  explicit CProgressDlg(const std::string& exeDir);
  ~CProgressDlg() override;

  WindowHandle Handle() const { return m_messageWindow.Handle(); }
  CPngHProgressBar& Bar() { return *m_bar; }

  // Shows the window in front of the others.
  void ShowInFront();
  // Moves the bar and puts it on the screen at once: the apply blocks the thread between positions.
  void SetPos(int pos);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t OnBusMessage(uint32_t msg, uint64_t wParam, int64_t lParam);

  QImage m_normal;
  QImage m_over;
  MessageWindow m_messageWindow;
  CPngHProgressBar* m_bar = nullptr;  // a child, owned by the widget tree
};

}  // namespace j6
