// The extension's signal and the watch on the shell's bus name (gnome_foreground_program.h).
#pragma once

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include "platform/foreground/bus/gnome_foreground_program.h"

namespace j6 {

class GnomeForegroundProgram::Receiver final : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  Receiver(QString shellOwner, int focusedPid);

  int pid = 0;
  bool lost = false;

 public slots:
  void FocusChanged(int focusedPid);

 private:
  QString m_shellOwner;
  QDBusServiceWatcher m_watcher;
};

}  // namespace j6
