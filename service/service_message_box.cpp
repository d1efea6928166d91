#include "service/service_message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

#include "text/utf16.h"

namespace j6 {

namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool HasDesktop() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
         platform != QLatin1String("minimal");
}

}  // namespace

int CServiceMessageBox::Show(std::u16string_view text, std::u16string_view caption, unsigned type) {
  if (!HasDesktop()) {
    std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    return kIdOk;
  }
  QMessageBox box;
  box.setWindowTitle(ToQString(caption));
  box.setText(ToQString(text));
  const unsigned icon = type & 0xF0;
  box.setIcon(icon == kMbIconError         ? QMessageBox::Critical
              : icon == kMbIconWarning     ? QMessageBox::Warning
              : icon == kMbIconQuestion    ? QMessageBox::Question
              : icon == kMbIconInformation ? QMessageBox::Information
                                           : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return kIdOk;
}

}  // namespace j6
