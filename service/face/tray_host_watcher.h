// Which trays the desktop offers, followed as they come and go: a StatusNotifierItem host behind the
// watcher name on the session bus, and an XEmbed tray, the owner of the screen's system tray selection
// on X11. Both are followed by events (the bus's name owner changes and the watcher's host signals; the
// X server's selection notifications), so nothing is polled while the desktop stays as it is.
#pragma once

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QSocketNotifier;

namespace j6 {

enum class TrayProtocol { kNone, kXEmbed, kStatusNotifierItem };

// What the desktop offers now. The owners tell one tray from the next: a tray that restarts has a new one.
struct TrayHosts {
  bool statusNotifierHost = false;  // the watcher is there and says a host is registered with it
  QString watcherOwner;             // the watcher's unique bus name, empty when there is none
  uint32_t xembedOwner = 0;         // the window owning the tray selection, 0 when there is none
  // Counts the selection's owners: a restarted tray may get the very window id of its predecessor.
  uint64_t xembedGeneration = 0;

  // The tray a new icon goes to, chosen as Qt chooses it: the host when there is one, else XEmbed.
  TrayProtocol Preferred() const;
  bool Offers(TrayProtocol protocol) const;
  // Who serves the protocol's tray; it changes when that tray restarts.
  QString OwnerOf(TrayProtocol protocol) const;
};

// Where the tray icon learns about the desktop's trays; tests give their own.
class ITrayHostSource {
 public:
  virtual ~ITrayHostSource() = default;
  virtual TrayHosts Current() = 0;
  // Called on the GUI thread when the trays changed: at once when one went away, some moments after a new
  // one came (once for a burst of changes).
  virtual void SetChangedCallback(std::function<void()> changed) = 0;
};

class TrayHostWatcher final : public QObject, public ITrayHostSource {
  Q_OBJECT

 public:
  TrayHostWatcher();
  ~TrayHostWatcher() override;

  TrayHosts Current() override;
  void SetChangedCallback(std::function<void()> changed) override { m_changed = std::move(changed); }

 private slots:
  void OnHostsChanged();
  void OnWatcherOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

 private:
  void WatchStatusNotifierWatcher();
  void WatchTraySelection();
  void ReadXEvents();
  bool StatusNotifierHostRegistered(const QString& watcherOwner);

  QDBusConnection m_bus;
  std::unique_ptr<QDBusServiceWatcher> m_busWatcher;
  xcb_connection_t* m_x = nullptr;  // a connection of its own, only for the selection's notifications
  uint8_t m_xfixesFirstEvent = 0;
  uint32_t m_xembedOwner = 0;
  uint64_t m_xembedGeneration = 0;
  std::unique_ptr<QSocketNotifier> m_xNotifier;
  // Collects a burst of changes (a panel starting brings its watcher, its host and its selection).
  QTimer m_settle;
  std::function<void()> m_changed;
};

}  // namespace j6
