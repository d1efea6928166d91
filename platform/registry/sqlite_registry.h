// The per-user hive in an SQLite database. Each open key holds its own connection, so a key is opened
// and closed within one operation and several processes can use the hive at once: every write is one
// transaction, a busy database is waited for and retried, and a crash mid-write leaves the previous
// state.
#pragma once

#include <chrono>
#include <string>

#include "platform/registry/registry.h"

namespace j6 {

class SqliteRegistry final : public IRegistry {
 public:
  // How long one operation keeps retrying while another process holds the database.
  static constexpr std::chrono::milliseconds kDefaultPatience{10000};

  explicit SqliteRegistry(std::string databasePath, std::chrono::milliseconds patience = kDefaultPatience);

  // $XDG_CONFIG_HOME/zomak/registry.db, with ~/.config when the variable is unset or not absolute.
  // Empty when no home directory can be found.
  static std::string UserHivePath();

  const std::string& DatabasePath() const { return m_databasePath; }

  RegStatus OpenKey(std::string_view path, std::unique_ptr<IRegistryKey>& key) override;
  RegStatus CreateKey(std::string_view path, std::unique_ptr<IRegistryKey>& key,
                      RegDisposition* disposition = nullptr) override;

 private:
  std::string m_databasePath;
  std::chrono::milliseconds m_patience;
};

}  // namespace j6
