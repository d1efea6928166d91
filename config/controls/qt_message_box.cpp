#include "config/controls/qt_message_box.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "config/controls/skin_text.h"
#include "platform/log/log.h"
#include "text/utf16.h"

namespace j6 {

bool HasDesktop() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
         platform != QLatin1String("minimal");
}

int CQtMessageBox::Show(std::u16string_view text, std::u16string_view caption, unsigned type) {
  const unsigned buttons = type & 0x0F;
  if (!HasDesktop()) {
    // Nobody would see the box: what it says goes to the log, as weighty as its icon.
    const unsigned weight = type & 0xF0;
    const log::Level level = weight == kMbIconError     ? log::Level::kError
                             : weight == kMbIconWarning ? log::Level::kWarning
                                                        : log::Level::kInfo;
    log::Write(level, Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text));
    return buttons == kMbYesNo ? kIdYes : kIdOk;
  }
  QMessageBox box;
  box.setWindowTitle(caption.empty() ? QGuiApplication::applicationDisplayName() : ToQString(caption));
  box.setText(ToQString(text));
  const unsigned icon = type & 0xF0;
  box.setIcon(icon == kMbIconError         ? QMessageBox::Critical
              : icon == kMbIconWarning     ? QMessageBox::Warning
              : icon == kMbIconQuestion    ? QMessageBox::Question
              : icon == kMbIconInformation ? QMessageBox::Information
                                           : QMessageBox::NoIcon);
  switch (buttons) {
    case kMbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case kMbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return kIdCancel;
    case QMessageBox::Yes:
      return kIdYes;
    case QMessageBox::No:
      return kIdNo;
    default:
      return kIdOk;
  }
}

}  // namespace j6
