#include "service/face/progress_dlg.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>
#include <QWindow>

#include <cstdlib>

#include "config/controls/skin_image.h"
#include "config/controls/skin_text.h"
#include "config/controls/skinned_window.h"
#include "service/task_messages.h"
#include "text/language_strings.h"

namespace j6 {

namespace {

namespace pw = skin::progress_window;

// "Arial", 8 points at 96 dots per inch, whatever the screen's resolution.
QFont ProgressTextFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  return font;
}

const QColor kProgressTextColour(0x58, 0x5F, 0x69);

constexpr qint64 kExposeWaitMs = 1000;

// Hands what was painted to the display server before the thread sleeps, so the screen shows it. The
// event loop does this when it is about to block, and the apply's pause blocks the thread just as well:
// those who hand their requests over then (the Wayland connection) are told so. On X11 Qt has sent the
// drawing already; a round trip makes sure the server has drawn it before the pause.
void FlushToDisplay() {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    emit dispatcher->aboutToBlock();
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return;
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

CProgressDlg::CProgressDlg(const std::string& exeDir)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_normal(LoadImageFile(SkinDir(exeDir) + "Progress_Normal.png")),
      m_over(LoadImageFile(SkinDir(exeDir) + "Progress_Over.png")),
      m_messageWindow(std::u16string(kProgressWindowTitle),
                      [this](uint32_t msg, uint64_t wParam, int64_t lParam) {
                        return OnBusMessage(msg, wParam, lParam);
                      }) {
  // Other programs find the window by its bus title; the desktop shows the user its caption.
  setWindowTitle(ToQString(LangText(LangKey::str_update_tip)));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFixedSize(m_normal.isNull() ? ToQSize(pw::kSize) : m_normal.size());
  CentreOnPrimaryScreen(*this);

  m_bar = new CPngHProgressBar(this, Handle(), pw::kBar, kProgressBarId);
  QImage empty;
  QImage filled;
  CutImage(m_normal, pw::kBar.left, pw::kBar.top, pw::kBar.right, pw::kBar.bottom, empty);
  CutImage(m_over, pw::kBar.left, pw::kBar.top, pw::kBar.right, pw::kBar.bottom, filled);
  m_bar->SetImages(std::move(empty), std::move(filled));
  m_bar->SetReadOnly(true);
  m_bar->SetRange(0, 100);
  m_bar->SetPos(0);
  m_bar->show();
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::ShowInFront() {
  show();
  raise();
  activateWindow();
  // The window manager maps the window on its own time, and what is drawn before that is lost, while the
  // apply then blocks the thread. So wait, a bounded while, until the window can be seen; messages this
  // delivers to the task window wait for the running apply.
  QElapsedTimer waited;
  waited.start();
  while (windowHandle() != nullptr && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
  repaint();
  FlushToDisplay();
}

void CProgressDlg::SetPos(int pos) {
  m_bar->SetPos(pos);
  // The bar paints itself opaque, so a repaint of the window alone would leave it as it was: it is marked
  // for painting too, and both are painted and flushed now.
  m_bar->update();
  repaint();
  FlushToDisplay();
}

int64_t CProgressDlg::OnBusMessage(uint32_t msg, uint64_t, int64_t) {
  if (msg == kWmClose) hide();
  return 0;
}

void CProgressDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_normal.isNull()) {
    painter.fillRect(rect(), MissingSkinColour());
  } else {
    painter.drawImage(0, 0, m_normal);
  }
  painter.setFont(ProgressTextFont());
  const Qt::Alignment near = Qt::AlignLeft | Qt::AlignTop;
  DrawWrappedSkinText(painter, ToQString(LangText(LangKey::str_update_tip)), ToQRect(pw::kTipText),
                      kProgressTextColour, near);
  DrawWrappedSkinText(painter, ToQString(LangText(LangKey::str_update_msg)), ToQRect(pw::kMessageText),
                      kProgressTextColour, near);
}

}  // namespace j6
