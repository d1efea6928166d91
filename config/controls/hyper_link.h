// CHyperLink: a text that opens its target (a web address or document) with the desktop's opener when
// clicked. Link, visited and hover colours, underlined while the pointer is over it (or always, or never),
// resized to its text, and the target as its tooltip. Targets are opened through IProgramLauncher by
// argument vector only, never as part of a command; a target that could be read as an option (leading
// '-') is refused. The opener is not waited for: its exit status, when it comes, tells whether the link
// opened (it is then shown visited) or not (a beep and "Unable to open hyperlink:" with the reason).
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/message_box.h"
#include "platform/process/program_launcher.h"

namespace j6 {

// Results of OpenLink: above 32 is success; below, the reasons the message box names.
inline constexpr int kLinkOpened = 33;
inline constexpr int kLinkFileNotFound = 2;

// The reason shown for an OpenLink result.
std::u16string HyperlinkErrorText(int result);
// The result for the desktop opener's exit status (xdg-open's: 0 opened, 2 no such file, 3 no program
// for it; -1 when a signal ended it).
int LinkResultOfOpenerStatus(int exitStatus);
// A beep and the warning "Unable to open hyperlink:" with the result's reason.
void ReportUnopenedLink(IMessageBox& messageBox, int result);
// Runs done(exitStatus) on the GUI thread once the opener has ended, unless context is gone by then.
OpenerEnded OnGuiThreadWhenOpenerEnds(QObject* context, std::function<void(int exitStatus)> done);

enum class UnderlineMode : int { kOnHover = -1, kAlways = 1, kNever = 2 };

class CHyperLink : public QWidget {
  Q_OBJECT

 public:
  CHyperLink(IProgramLauncher& launcher, IMessageBox& messageBox, QWidget* parent = nullptr);

  // The shown text; the target stands in while it is empty, and the text stands in for an empty target.
  void SetText(const QString& text);
  QString Text() const;
  void SetLink(const QString& target);
  QString Link() const;

  void SetColours(const QColor& link, const QColor& visited, const QColor& hover);
  // The colour the text is drawn in now.
  QColor CurrentColour() const;

  // Any value other than kOnHover and kAlways means never underlined.
  void SetUnderline(int mode);
  // On by default: the link takes the size of its text, keeping its left edge, centre or right edge as
  // its alignment says (and its vertical centre when centred vertically).
  void SetAutoSize(bool on);
  void SetAlignment(Qt::Alignment alignment);

  bool IsVisited() const { return m_visited; }
  bool IsPointerOver() const { return m_pointerOver; }
  // The font the text is drawn in now.
  QFont CurrentFont() const;

  // Opens the target; the link is shown visited, or the failure reported, once the opener has ended.
  void OpenLink(const QString& target);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitToText();
  void Click();
  void OnOpened(int result);

  IProgramLauncher& m_launcher;
  IMessageBox& m_messageBox;
  QString m_text;
  QString m_target;
  QColor m_linkColour{0, 0, 238};
  QColor m_visitedColour{85, 26, 139};
  QColor m_hoverColour{255, 0, 0};
  int m_underline = static_cast<int>(UnderlineMode::kOnHover);
  bool m_autoSize = true;
  Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
  bool m_pointerOver = false;
  bool m_visited = false;
  bool m_pressed = false;
};

}  // namespace j6
