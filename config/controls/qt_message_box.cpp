#include "config/controls/qt_message_box.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

#include "config/controls/skin_text.h"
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
    std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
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
