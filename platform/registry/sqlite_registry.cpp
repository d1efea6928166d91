#include "platform/registry/sqlite_registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace j6 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys(path TEXT PRIMARY KEY COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS reg_values(path TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE,"
    " type INTEGER, data BLOB, PRIMARY KEY(path, name));";
constexpr char kSelectKey[] = "SELECT 1 FROM keys WHERE path = ?1";
constexpr char kInsertKey[] = "INSERT OR IGNORE INTO keys(path) VALUES(?1)";
constexpr char kSelectValue[] = "SELECT type, data FROM reg_values WHERE path = ?1 AND name = ?2";
constexpr char kUpsertValue[] =
    "INSERT INTO reg_values(path, name, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(path, name) DO UPDATE SET type = excluded.type, data = excluded.data";

// The busy handler waits this long at most before an operation is retried from its start.
constexpr std::chrono::milliseconds kBusyWait{2000};

bool IsBusy(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

RegStatus Failure(int rc) {
  return IsBusy(rc) ? RegStatus::kBusy : RegStatus::kIoFailed;
}

// What the user's settings may be read by: the user alone, whatever the umask. SQLite gives the journal
// files the database's mode when it creates them; files an earlier build left open to others are closed.
constexpr mode_t kPrivateMode = 0600;

void MakePrivate(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 0777) != kPrivateMode)
    ::chmod(file.c_str(), kPrivateMode);
}

// A new database file, made private before SQLite opens it. One that exists stays as it is.
bool CreatePrivateFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
  if (fd < 0) return errno == EEXIST;
  const bool ok = ::fchmod(fd, kPrivateMode) == 0;
  ::close(fd);
  return ok;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void BindText(int index, std::string_view text) {
    if (m_rc == SQLITE_OK) {
      m_rc = sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
  }
  void BindInt(int index, int64_t value) {
    if (m_rc == SQLITE_OK) m_rc = sqlite3_bind_int64(m_stmt, index, value);
  }
  void BindBlob(int index, std::span<const uint8_t> data) {
    if (m_rc != SQLITE_OK) return;
    // A null pointer would bind NULL; an empty value is an empty blob.
    m_rc = data.empty() ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                        : sqlite3_bind_blob64(m_stmt, index, data.data(), data.size(), SQLITE_STATIC);
  }
  // SQLITE_ROW, SQLITE_DONE or the first error met since preparing.
  int Step() { return m_rc == SQLITE_OK ? sqlite3_step(m_stmt) : m_rc; }

  int64_t ColumnInt(int column) const { return sqlite3_column_int64(m_stmt, column); }
  uint32_t ColumnType(int column) const {
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return kRegNone;
    const int64_t type = sqlite3_column_int64(m_stmt, column);
    return type >= 0 && type <= UINT32_MAX ? static_cast<uint32_t>(type) : kRegNone;
  }
  std::vector<uint8_t> ColumnBlob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (data == nullptr || size <= 0) return {};
    return {data, data + size};
  }

 private:
  sqlite3_stmt* m_stmt = nullptr;
  int m_rc = SQLITE_OK;
};

// Creates the missing directories of a file's path, each with mode 0700.
bool MakeParentDirectories(const std::string& file) {
  for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
    const std::string dir = file.substr(0, at);
    if (mkdir(dir.c_str(), 0700) == 0) continue;
    struct stat st;
    if (errno != EEXIST || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

// Which file a path names just now; a hive replaced under the same name is another file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

// One connection to the hive, used by one open key at a time.
class SqliteRegistry::Connection {
 public:
  explicit Connection(std::chrono::milliseconds patience) : m_patience(patience) {}
  ~Connection() { sqlite3_close_v2(m_db); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  RegStatus Open(const std::string& file, bool create) {
    if (file.empty()) return RegStatus::kIoFailed;
    if (create) {
      if (!MakeParentDirectories(file) || !CreatePrivateFile(file)) return RegStatus::kIoFailed;
    } else if (access(file.c_str(), F_OK) != 0) {
      // Without a hive there is no key; opening must not create the file.
      return errno == ENOENT ? RegStatus::kFileNotFound : RegStatus::kIoFailed;
    }
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) return RegStatus::kIoFailed;
    sqlite3_extended_result_codes(m_db, 1);
    // The journal mode is kept in the file; where WAL cannot be used the default journal still gives
    // whole transactions, so its result is not checked.
    Retry([&] { return sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); });
    sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    const int rc = Retry([&] { return sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr); });
    if (rc != SQLITE_OK) return Failure(rc);
    for (const char* suffix : {"", "-wal", "-shm"}) MakePrivate(file + suffix);
    const std::optional<FileIdentity> identity = IdentityOf(file);
    if (!identity) return RegStatus::kIoFailed;
    m_file = *identity;
    return RegStatus::kSuccess;
  }

  sqlite3* Db() const { return m_db; }
  const FileIdentity& File() const { return m_file; }
  pid_t Process() const { return m_process; }
  // Between operations: no transaction left open.
  bool Idle() const { return m_db != nullptr && sqlite3_get_autocommit(m_db) != 0; }

  // Changes whenever another connection has committed since it was last asked.
  std::optional<int64_t> DataVersion() {
    Statement pragma(m_db, "PRAGMA data_version");
    if (pragma.Step() != SQLITE_ROW) return std::nullopt;
    return pragma.ColumnInt(0);
  }

  // Runs body inside a transaction opened with begin and commits it. While another process holds the
  // database the whole transaction is rolled back and run again, until the patience runs out.
  int Transaction(const char* begin, const std::function<int()>& body) {
    return Retry([&] {
      int rc = sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) rc = body();
      if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      return rc;
    });
  }

 private:
  int Retry(const std::function<int()>& attempt) {
    const auto deadline = Clock::now() + m_patience;
    std::chrono::milliseconds pause{2};
    for (;;) {
      // The busy handler waits no longer than the patience has left, so the whole operation ends in time.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      sqlite3_busy_timeout(
          m_db, static_cast<int>(std::clamp(left, std::chrono::milliseconds{0}, kBusyWait).count()));
      const int rc = attempt();
      if (!IsBusy(rc) || Clock::now() >= deadline) return rc;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds{100});
    }
  }

  sqlite3* m_db = nullptr;
  std::chrono::milliseconds m_patience;
  FileIdentity m_file;
  const pid_t m_process = getpid();
};

// Connections that keys have given back. Opening one costs far more than an operation on it (the file,
// the journal mode, the schema), and the service reads the hive on every apply. A connection is taken
// again only by the process that opened it and only while the path still names the file it is open on.
class SqliteRegistry::ConnectionPool {
 public:
  static constexpr size_t kMaxIdle = 4;

  ~ConnectionPool() { Drop(); }

  std::unique_ptr<Connection> Take(const FileIdentity& file) {
    std::lock_guard guard(m_lock);
    std::unique_ptr<Connection> found;
    for (auto& connection : m_idle) {
      if (connection->Process() != getpid()) {
        // Inherited through fork: the parent's, which this process must neither use nor close.
        static_cast<void>(connection.release());
      } else if (!found && connection->File() == file) {
        found = std::move(connection);
      } else {
        connection.reset();  // open on a file the hive no longer is
      }
    }
    m_idle.clear();
    return found;
  }

  // The data version of a connection kept for this alone, which never writes: it changes with every
  // commit of any other connection, the keys' own included. A new file under the hive's name begins a
  // new count of its own.
  std::optional<uint64_t> ChangeCount(const std::string& path, std::chrono::milliseconds patience) {
    const std::optional<FileIdentity> file = IdentityOf(path);
    if (!file) return std::nullopt;
    std::lock_guard guard(m_lock);
    if (m_watch && m_watch->Process() != getpid()) static_cast<void>(m_watch.release());
    if (m_watch && !(m_watch->File() == *file)) m_watch.reset();
    if (!m_watch) {
      auto watch = std::make_unique<Connection>(patience);
      if (watch->Open(path, false) != RegStatus::kSuccess || !(watch->File() == *file)) return std::nullopt;
      m_watch = std::move(watch);
      ++m_watches;
    }
    const std::optional<int64_t> version = m_watch->DataVersion();
    if (!version) return std::nullopt;
    return m_watches << 32 | (static_cast<uint64_t>(*version) & 0xFFFFFFFFu);
  }

  void Give(std::unique_ptr<Connection> connection) {
    if (!connection || !connection->Idle() || connection->Process() != getpid()) return;
    std::lock_guard guard(m_lock);
    if (m_idle.size() < kMaxIdle) m_idle.push_back(std::move(connection));
  }

 private:
  void Drop() {
    for (auto& connection : m_idle) {
      if (connection->Process() != getpid()) static_cast<void>(connection.release());
    }
    m_idle.clear();
    if (m_watch && m_watch->Process() != getpid()) static_cast<void>(m_watch.release());
  }

  std::mutex m_lock;
  std::vector<std::unique_ptr<Connection>> m_idle;
  std::unique_ptr<Connection> m_watch;
  uint64_t m_watches = 0;  // connections opened for watching so far
};

namespace {

class SqliteKey final : public IRegistryKey {
 public:
  SqliteKey(std::unique_ptr<SqliteRegistry::Connection> connection, std::string path,
            std::shared_ptr<SqliteRegistry::ConnectionPool> pool)
      : m_connection(std::move(connection)), m_path(std::move(path)), m_pool(std::move(pool)) {}
  ~SqliteKey() override { m_pool->Give(std::move(m_connection)); }
  SqliteKey(const SqliteKey&) = delete;
  SqliteKey& operator=(const SqliteKey&) = delete;

  RegStatus QueryValues(std::span<RegValueRead> reads) override {
    struct Stored {
      uint32_t type;
      std::vector<uint8_t> data;
    };
    std::vector<std::optional<Stored>> found(reads.size());
    const int rc = m_connection->Transaction("BEGIN", [&] {
      for (size_t i = 0; i < reads.size(); ++i) {
        Statement select(m_connection->Db(), kSelectValue);
        select.BindText(1, m_path);
        select.BindText(2, reads[i].name);
        const int step = select.Step();
        if (step == SQLITE_ROW) {
          found[i] = Stored{select.ColumnType(0), select.ColumnBlob(1)};
        } else if (step == SQLITE_DONE) {
          found[i].reset();
        } else {
          return step;
        }
      }
      return SQLITE_OK;
    });
    if (rc != SQLITE_OK) return Failure(rc);
    // Copied out only after the whole snapshot was read, so a retried attempt leaves no trace.
    for (size_t i = 0; i < reads.size(); ++i) {
      if (found[i]) {
        FillValueRead(reads[i], found[i]->type, found[i]->data);
      } else {
        reads[i].status = RegStatus::kFileNotFound;
      }
    }
    return RegStatus::kSuccess;
  }

  RegStatus SetValues(std::span<const RegValueWrite> writes) override {
    const int rc = m_connection->Transaction("BEGIN IMMEDIATE", [&] {
      for (const RegValueWrite& write : writes) {
        Statement upsert(m_connection->Db(), kUpsertValue);
        upsert.BindText(1, m_path);
        upsert.BindText(2, write.name);
        upsert.BindInt(3, write.type);
        upsert.BindBlob(4, write.data);
        const int step = upsert.Step();
        if (step != SQLITE_DONE) return step;
      }
      return SQLITE_OK;
    });
    return rc == SQLITE_OK ? RegStatus::kSuccess : Failure(rc);
  }

 private:
  std::unique_ptr<SqliteRegistry::Connection> m_connection;
  std::string m_path;
  std::shared_ptr<SqliteRegistry::ConnectionPool> m_pool;
};

class FileUpdateLock final : public IRegistryUpdateLock {
 public:
  explicit FileUpdateLock(int fd) : m_fd(fd) {}
  ~FileUpdateLock() override { ::close(m_fd); }  // the flock goes with the last descriptor
  FileUpdateLock(const FileUpdateLock&) = delete;
  FileUpdateLock& operator=(const FileUpdateLock&) = delete;

 private:
  int m_fd;
};

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return {};
}

}  // namespace

SqliteRegistry::SqliteRegistry(std::string databasePath, std::chrono::milliseconds patience)
    : m_databasePath(std::move(databasePath)),
      m_patience(patience),
      m_pool(std::make_shared<ConnectionPool>()) {}

SqliteRegistry::~SqliteRegistry() = default;

std::optional<uint64_t> SqliteRegistry::ChangeCount() {
  return m_pool->ChangeCount(m_databasePath, m_patience);
}

RegStatus SqliteRegistry::LockForUpdate(std::chrono::milliseconds patience,
                                        std::unique_ptr<IRegistryUpdateLock>& lock) {
  lock.reset();
  if (m_databasePath.empty() || !MakeParentDirectories(m_databasePath)) return RegStatus::kIoFailed;
  const std::string path = m_databasePath + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateMode);
  if (fd < 0) return RegStatus::kIoFailed;
  // flock cannot wait with a limit: it is tried again, at first often (a holder's change takes a few
  // milliseconds), then every 5 ms, so no waiter falls far behind the others.
  const auto deadline = Clock::now() + patience;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || Clock::now() >= deadline) {
      const RegStatus status = error == EWOULDBLOCK ? RegStatus::kBusy : RegStatus::kIoFailed;
      ::close(fd);
      return status;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds{5});
  }
  lock = std::make_unique<FileUpdateLock>(fd);
  return RegStatus::kSuccess;
}

RegStatus SqliteRegistry::Connect(bool create, std::unique_ptr<Connection>& connection) {
  if (m_databasePath.empty()) return RegStatus::kIoFailed;
  if (const std::optional<FileIdentity> file = IdentityOf(m_databasePath)) {
    connection = m_pool->Take(*file);
    if (connection) return RegStatus::kSuccess;
  }
  connection = std::make_unique<Connection>(m_patience);
  const RegStatus status = connection->Open(m_databasePath, create);
  if (status != RegStatus::kSuccess) connection.reset();
  return status;
}

std::string SqliteRegistry::UserHivePath() {
  std::string base;
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const std::string home = HomeDirectory();
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/zomak/registry.db";
}

RegStatus SqliteRegistry::OpenKey(std::string_view path, std::unique_ptr<IRegistryKey>& key) {
  if (!IsValidKeyPath(path)) return RegStatus::kInvalidParameter;
  std::unique_ptr<Connection> connection;
  if (RegStatus status = Connect(false, connection); status != RegStatus::kSuccess) return status;
  bool exists = false;
  const int rc = connection->Transaction("BEGIN", [&] {
    Statement select(connection->Db(), kSelectKey);
    select.BindText(1, path);
    const int step = select.Step();
    exists = step == SQLITE_ROW;
    return step == SQLITE_ROW || step == SQLITE_DONE ? SQLITE_OK : step;
  });
  if (rc != SQLITE_OK) return Failure(rc);
  if (!exists) {
    m_pool->Give(std::move(connection));
    return RegStatus::kFileNotFound;
  }
  key = std::make_unique<SqliteKey>(std::move(connection), std::string(path), m_pool);
  return RegStatus::kSuccess;
}

RegStatus SqliteRegistry::CreateKey(std::string_view path, std::unique_ptr<IRegistryKey>& key,
                                    RegDisposition* disposition) {
  if (!IsValidKeyPath(path)) return RegStatus::kInvalidParameter;
  std::unique_ptr<Connection> connection;
  if (RegStatus status = Connect(true, connection); status != RegStatus::kSuccess) return status;
  bool existed = false;
  const int rc = connection->Transaction("BEGIN IMMEDIATE", [&] {
    Statement select(connection->Db(), kSelectKey);
    select.BindText(1, path);
    int step = select.Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return step;
    existed = step == SQLITE_ROW;
    for (std::string_view each : KeyPathWithParents(path)) {
      Statement insert(connection->Db(), kInsertKey);
      insert.BindText(1, each);
      step = insert.Step();
      if (step != SQLITE_DONE) return step;
    }
    return SQLITE_OK;
  });
  if (rc != SQLITE_OK) return Failure(rc);
  if (disposition) {
    *disposition = existed ? RegDisposition::kOpenedExistingKey : RegDisposition::kCreatedNewKey;
  }
  key = std::make_unique<SqliteKey>(std::move(connection), std::string(path), m_pool);
  return RegStatus::kSuccess;
}

}  // namespace j6
