// The per-user hive in an SQLite database. Each open key holds a connection of its own while it is open,
// so several processes (and threads) can use the hive at once: every write is one transaction, a busy
// database is waited for and retried (kBusy once the patience is over), and a crash mid-write leaves the
// previous state. A closed key gives its connection back for the next key to use. The database and its
// journal files are private to their user (0600). The update lock is an flock on "<database>.lock"
// beside it: a file of its own, so taking and dropping it never touches the POSIX locks SQLite holds on
// the database, and the kernel drops it when its holder dies.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/registry/registry.h"

namespace j6 {

class SqliteRegistry final : public IRegistry {
 public:
  // How long one operation keeps retrying while another process holds the database.
  static constexpr std::chrono::milliseconds kDefaultPatience{10000};

  explicit SqliteRegistry(std::string databasePath, std::chrono::milliseconds patience = kDefaultPatience);
  ~SqliteRegistry() override;
  SqliteRegistry(const SqliteRegistry&) = delete;
  SqliteRegistry& operator=(const SqliteRegistry&) = delete;

  // $XDG_CONFIG_HOME/zomak/registry.db, with ~/.config when the variable is unset or not absolute.
  // Empty when no home directory can be found.
  static std::string UserHivePath();

  const std::string& DatabasePath() const { return m_databasePath; }

  RegStatus OpenKey(std::string_view path, std::unique_ptr<IRegistryKey>& key) override;
  RegStatus CreateKey(std::string_view path, std::unique_ptr<IRegistryKey>& key,
                      RegDisposition* disposition = nullptr) override;
  std::optional<uint64_t> ChangeCount() override;
  RegStatus LockForUpdate(std::chrono::milliseconds patience,
                          std::unique_ptr<IRegistryUpdateLock>& lock) override;

  class Connection;
  class ConnectionPool;

 private:
  // A connection to the hive for one key: one given back earlier, or a new one.
  RegStatus Connect(bool create, std::unique_ptr<Connection>& connection);

  std::string m_databasePath;
  std::chrono::milliseconds m_patience;
  std::shared_ptr<ConnectionPool> m_pool;  // shared with the open keys, which may outlive this object
};

}  // namespace j6
