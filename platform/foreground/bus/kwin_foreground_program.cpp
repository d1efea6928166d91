#include "platform/foreground/bus/kwin_foreground_program.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foreground/bus/kwin_receiver.h"
#include "platform/foreground/bus/session_bus.h"
#include "platform/foreground/process_program_name.h"
#include "platform/runtime/runtime_dir.h"

namespace j6 {

namespace {

constexpr char kKWin[] = "org.kde.KWin";
constexpr char kPluginName[] = "j6-foreground";

QDBusMessage ScriptingCall(const char* method, const QVariantList& arguments = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", method);
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

}  // namespace

std::string KWinReportingScript() {
  return std::string(
             R"(// Reports the active window's process to J6_Setting, which switches its profile by the program.
(function () {
  function report(window) {
    callDBus(")") +
         KWinForegroundProgram::kBusName + R"(", ")" + KWinForegroundProgram::kObjectPath + R"(", ")" +
         KWinForegroundProgram::kInterface + R"(", "Activated", window ? window.pid : 0);
  }
  if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
  } else {
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
  }
})();
)";
}

KWinForegroundProgram::Receiver::Receiver(QString kwinOwner)
    : m_kwinOwner(std::move(kwinOwner)),
      m_watcher(kKWin, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange) {
  QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString&) { lost = true; });
}

void KWinForegroundProgram::Receiver::Activated(int windowPid) {
  // Anyone on the bus can call; only KWin knows the window in front.
  if (!calledFromDBus() || message().service() != m_kwinOwner) return;
  pid = windowPid;
}

KWinForegroundProgram::KWinForegroundProgram() = default;

KWinForegroundProgram::~KWinForegroundProgram() {
  Disconnect();
}

std::string KWinForegroundProgram::Connect() {
  if (Connected()) return {};
  Disconnect();
  const SessionBusOwner kwin = OwnerOnSessionBus(kKWin, "KWin");
  if (!kwin.problem.empty()) return kwin.problem;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // One left by a service that ended without unloading it would report to nobody.
  const QDBusMessage loaded = ScriptingCall("isScriptLoaded", {QString(kPluginName)});
  if (loaded.type() != QDBusMessage::ReplyMessage) return "KWin offers no scripting on the bus";
  if (loaded.arguments().value(0).toBool()) ScriptingCall("unloadScript", {QString(kPluginName)});

  const auto dir = EnsureRuntimeDir();
  if (!dir) return "the runtime directory cannot be made";
  const std::filesystem::path script = *dir / "kwin-foreground.js";
  {
    std::ofstream out(script, std::ios::trunc);
    out << KWinReportingScript();
    if (!out.flush()) return "the script cannot be written to " + script.string();
  }
  auto receiver = std::make_unique<Receiver>(kwin.owner);
  if (!bus.registerService(kBusName)) return std::string("the bus name ") + kBusName + " is taken";
  if (!bus.registerObject(kObjectPath, receiver.get(), QDBusConnection::ExportScriptableSlots)) {
    bus.unregisterService(kBusName);
    return "the bus object cannot be registered";
  }
  m_receiver = std::move(receiver);
  const QDBusMessage id =
      ScriptingCall("loadScript", {QString::fromStdString(script.string()), QString(kPluginName)});
  if (id.type() != QDBusMessage::ReplyMessage || id.arguments().value(0).toInt() < 0) {
    Disconnect();
    return "KWin refused the script";
  }
  m_loaded = true;
  const QDBusMessage started = ScriptingCall("start");
  if (started.type() != QDBusMessage::ReplyMessage) {
    Disconnect();
    return "KWin did not start the script";
  }
  return {};
}

void KWinForegroundProgram::Disconnect() {
  if (m_loaded && m_receiver && !m_receiver->lost) ScriptingCall("unloadScript", {QString(kPluginName)});
  m_loaded = false;
  if (m_receiver) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    bus.unregisterService(kBusName);
    m_receiver.reset();
  }
}

bool KWinForegroundProgram::Connected() const {
  return m_receiver != nullptr && m_loaded && !m_receiver->lost;
}

std::u16string KWinForegroundProgram::ForegroundProgramName() {
  if (!Connected() || m_receiver->pid <= 0) return kUnknownProgram;
  return ProgramNameOfProcess(m_receiver->pid);
}

}  // namespace j6
