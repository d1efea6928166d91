#include "config/controls/hyper_link.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <string>

#include "text/utf16.h"

namespace j6 {

std::u16string HyperlinkErrorText(int result) {
  switch (result) {
    case 0:
      return u"The operating system is out\nof memory or resources.";
    case 2:
      return u"The specified file was not found.";
    case 3:
      return u"The specified path was not found.";
    case 5:
      return u"The operating system denied\naccess to the specified file.";
    case 8:
      return u"There was not enough memory to complete the operation.";
    case 11:
      return u"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26:
      return u"A sharing violation occurred. ";
    case 27:
      return u"The filename association is\nincomplete or invalid.";
    case 28:
      return u"The DDE transaction could not\nbe completed because the request timed out.";
    case 29:
      return u"The DDE transaction failed.";
    case 30:
      return u"The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
             u"processed.";
    case 31:
      return u"There is no application associated\nwith the given filename extension.";
    case 32:
      return u"The specified dynamic-link library was not found.";
    default:
      return Widen("Unknown Error (" + std::to_string(result) + ") occurred.");
  }
}

int LinkResultOfOpenerStatus(int exitStatus) {
  switch (exitStatus) {
    case 0:
      return kLinkOpened;
    case 3:
      return 31;  // no program for it
    default:
      return kLinkFileNotFound;
  }
}

void ReportUnopenedLink(IMessageBox& messageBox, int result) {
  QApplication::beep();
  messageBox.Show(u"Unable to open hyperlink:\n\n" + HyperlinkErrorText(result),
                  QApplication::applicationDisplayName().toStdU16String(), kMbOk | kMbIconWarning);
}

OpenerEnded OnGuiThreadWhenOpenerEnds(QObject* context, std::function<void(int exitStatus)> done) {
  // The launcher's thread only posts; the context is looked at on the GUI thread, where it is deleted.
  return [guard = QPointer<QObject>(context), done = std::move(done)](int exitStatus) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [guard, done, exitStatus] {
          if (guard) done(exitStatus);
        },
        Qt::QueuedConnection);
  };
}

CHyperLink::CHyperLink(IProgramLauncher& launcher, IMessageBox& messageBox, QWidget* parent)
    : QWidget(parent), m_launcher(launcher), m_messageBox(messageBox) {
  setCursor(Qt::PointingHandCursor);
}

void CHyperLink::SetText(const QString& text) {
  m_text = text;
  FitToText();
  update();
}

QString CHyperLink::Text() const {
  return m_text.isEmpty() ? m_target : m_text;
}

void CHyperLink::SetLink(const QString& target) {
  m_target = target;
  FitToText();
  update();
}

QString CHyperLink::Link() const {
  return m_target.isEmpty() ? m_text : m_target;
}

void CHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
  m_linkColour = link;
  m_visitedColour = visited;
  m_hoverColour = hover;
  update();
}

QColor CHyperLink::CurrentColour() const {
  if (m_pointerOver) return m_hoverColour;
  return m_visited ? m_visitedColour : m_linkColour;
}

void CHyperLink::SetUnderline(int mode) {
  m_underline = mode;
  update();
}

void CHyperLink::SetAutoSize(bool on) {
  m_autoSize = on;
  FitToText();
}

void CHyperLink::SetAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  update();
}

QFont CHyperLink::CurrentFont() const {
  QFont shown = font();
  const bool underlined = m_underline == static_cast<int>(UnderlineMode::kAlways) ||
                          (m_underline == static_cast<int>(UnderlineMode::kOnHover) && m_pointerOver);
  shown.setUnderline(underlined);
  return shown;
}

void CHyperLink::FitToText() {
  setToolTip(Link());
  if (!m_autoSize) return;
  QFont underlined = font();
  underlined.setUnderline(true);
  const QFontMetrics metrics(underlined);
  const QSize size(metrics.horizontalAdvance(Text()), metrics.height());
  QRect place = geometry();
  if (m_alignment & Qt::AlignHCenter) {
    place.moveLeft(place.left() + (place.width() - size.width()) / 2);
  } else if (m_alignment & Qt::AlignRight) {
    place.moveLeft(place.left() + place.width() - size.width());
  }
  if (m_alignment & Qt::AlignVCenter) place.moveTop(place.top() + (place.height() - size.height()) / 2);
  place.setSize(size);
  setGeometry(place);
}

void CHyperLink::OpenLink(const QString& target) {
  const std::string path = target.toStdString();
  // The opener would take a leading '-' as one of its options.
  if (path.empty() || path.front() == '-') {
    OnOpened(kLinkFileNotFound);
    return;
  }
  const bool started = m_launcher.OpenDocument(path, OnGuiThreadWhenOpenerEnds(this, [this](int status) {
                                                 OnOpened(LinkResultOfOpenerStatus(status));
                                               }));
  if (!started) OnOpened(kLinkFileNotFound);
}

void CHyperLink::OnOpened(int result) {
  if (result > 32) {
    m_visited = true;
    update();
    return;
  }
  ReportUnopenedLink(m_messageBox, result);
}

void CHyperLink::Click() {
  m_pointerOver = false;
  update();
  OpenLink(Link());
}

void CHyperLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(CurrentFont());
  painter.setPen(CurrentColour());
  painter.drawText(rect(), static_cast<int>(m_alignment) | Qt::TextSingleLine, Text());
}

void CHyperLink::enterEvent(QEnterEvent*) {
  m_pointerOver = true;
  update();
}

void CHyperLink::leaveEvent(QEvent*) {
  m_pointerOver = false;
  update();
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
  m_pressed = event->button() == Qt::LeftButton;
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  m_pressed = false;
  if (click) Click();
}

void CHyperLink::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitToText();
}

}  // namespace j6
