#include "platform/foreground/bus/gnome_foreground_program.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/foreground/bus/gnome_receiver.h"
#include "platform/foreground/bus/session_bus.h"
#include "platform/foreground/process_program_name.h"

namespace j6 {

namespace {

constexpr char kShell[] = "org.gnome.Shell";

}  // namespace

GnomeForegroundProgram::Receiver::Receiver(QString shellOwner, int focusedPid)
    : pid(focusedPid),
      m_shellOwner(std::move(shellOwner)),
      m_watcher(kShell, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange) {
  QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString&) { lost = true; });
}

void GnomeForegroundProgram::Receiver::FocusChanged(int focusedPid) {
  // The bus routes the signal by the shell's name already; a sender that is not the shell is ignored all
  // the same, should another client send one of the same name.
  if (calledFromDBus() && message().service() != m_shellOwner) return;
  pid = focusedPid;
}

GnomeForegroundProgram::GnomeForegroundProgram() = default;

GnomeForegroundProgram::~GnomeForegroundProgram() {
  Disconnect();
}

std::string GnomeForegroundProgram::Connect() {
  if (Connected()) return {};
  Disconnect();
  const SessionBusOwner shell = OwnerOnSessionBus(kShell, "GNOME Shell");
  if (!shell.problem.empty()) return shell.problem;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QDBusMessage focused = bus.call(
      QDBusMessage::createMethodCall(shell.owner, kObjectPath, kInterface, "FocusedPid"), QDBus::Block, 5000);
  if (focused.type() != QDBusMessage::ReplyMessage) {
    return std::string("its extension is not enabled (gnome-extensions enable ") + kExtensionUuid + ")";
  }
  auto receiver = std::make_unique<Receiver>(shell.owner, focused.arguments().value(0).toInt());
  if (!bus.connect(kShell, kObjectPath, kInterface, "FocusChanged", receiver.get(),
                   SLOT(FocusChanged(int)))) {
    return "the extension's signal cannot be received";
  }
  m_receiver = std::move(receiver);
  return {};
}

void GnomeForegroundProgram::Disconnect() {
  if (!m_receiver) return;
  QDBusConnection::sessionBus().disconnect(kShell, kObjectPath, kInterface, "FocusChanged", m_receiver.get(),
                                           SLOT(FocusChanged(int)));
  m_receiver.reset();
}

bool GnomeForegroundProgram::Connected() const {
  return m_receiver != nullptr && !m_receiver->lost;
}

std::u16string GnomeForegroundProgram::ForegroundProgramName() {
  if (!Connected() || m_receiver->pid <= 0) return kUnknownProgram;
  return ProgramNameOfProcess(m_receiver->pid);
}

}  // namespace j6
