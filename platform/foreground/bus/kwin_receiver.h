// The bus object KWin's script calls, and the watch on KWin's bus name (kwin_foreground_program.h).
#pragma once

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include "platform/foreground/bus/kwin_foreground_program.h"

namespace j6 {

class KWinForegroundProgram::Receiver final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.zomak.J6.Foreground")

 public:
  explicit Receiver(QString kwinOwner);

  int pid = 0;
  bool lost = false;

 public slots:
  // A window's process id; 0 while no window is active (KWin reports that first on each change).
  Q_SCRIPTABLE void Activated(int windowPid);

 private:
  QString m_kwinOwner;  // the unique name KWin had when the script was loaded
  QDBusServiceWatcher m_watcher;
};

}  // namespace j6
