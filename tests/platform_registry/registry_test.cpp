// The hive's contract, run against the SQLite hive and the in-memory fake alike, then what only the
// SQLite hive has: its location, its file, and its behaviour with other processes and crashes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/sqlite_registry.h"
#include "tests/support/doubles/memory_registry.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPath = "Software\\Zomak\\J6";

// A fresh directory inside the test's own sandbox (never the user's home).
std::string MakeTempDir() {
  const char* sandbox = std::getenv("J6_TEST_SANDBOX");
  std::string pattern = std::string(sandbox ? sandbox : "/tmp") + "/registry-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

std::unique_ptr<IRegistryKey> MustCreate(IRegistry& hive, std::string_view path) {
  std::unique_ptr<IRegistryKey> key;
  EXPECT_EQ(hive.CreateKey(path, key), RegStatus::kSuccess);
  return key;
}

// ---- The contract of both hives ------------------------------------------------------------------

struct SqliteHive {
  std::string dir = MakeTempDir();
  SqliteRegistry hive{dir + "/zomak/registry.db"};
};

template <typename T>
class HiveContract : public ::testing::Test {
 protected:
  IRegistry& Hive();

  std::unique_ptr<SqliteHive> m_sqlite;
  MemoryRegistry m_memory;
};

template <>
IRegistry& HiveContract<SqliteRegistry>::Hive() {
  if (!m_sqlite) m_sqlite = std::make_unique<SqliteHive>();
  return m_sqlite->hive;
}
template <>
IRegistry& HiveContract<MemoryRegistry>::Hive() {
  return m_memory;
}

using HiveTypes = ::testing::Types<SqliteRegistry, MemoryRegistry>;
TYPED_TEST_SUITE(HiveContract, HiveTypes);

TYPED_TEST(HiveContract, OpenFailsUntilTheKeyIsCreatedAndCreateReportsItsDisposition) {
  IRegistry& hive = this->Hive();
  std::unique_ptr<IRegistryKey> key;
  EXPECT_EQ(hive.OpenKey(kPath, key), RegStatus::kFileNotFound);
  EXPECT_EQ(key, nullptr);

  RegDisposition disposition{};
  ASSERT_EQ(hive.CreateKey(kPath, key, &disposition), RegStatus::kSuccess);
  EXPECT_EQ(disposition, RegDisposition::kCreatedNewKey);
  key.reset();
  ASSERT_EQ(hive.CreateKey("software\\ZOMAK\\j6", key, &disposition), RegStatus::kSuccess);
  EXPECT_EQ(disposition, RegDisposition::kOpenedExistingKey);

  // Creating a key brings its parents into being, as the desktop registry does.
  for (std::string_view path : {"Software", "Software\\Zomak", "SOFTWARE\\ZOMAK\\J6"}) {
    std::unique_ptr<IRegistryKey> opened;
    EXPECT_EQ(hive.OpenKey(path, opened), RegStatus::kSuccess) << path;
  }
}

TYPED_TEST(HiveContract, TheChangeCountMovesWithEveryWriteAndWithNothingElse) {
  IRegistry& hive = this->Hive();
  auto key = MustCreate(hive, kPath);
  ASSERT_EQ(key->SetValue("Rate", kRegBinary, Bytes({1})), RegStatus::kSuccess);
  key.reset();
  const std::optional<uint64_t> before = hive.ChangeCount();
  ASSERT_TRUE(before.has_value());

  std::unique_ptr<IRegistryKey> opened;
  ASSERT_EQ(hive.OpenKey(kPath, opened), RegStatus::kSuccess);
  std::vector<uint8_t> buffer(4);
  uint32_t type = 0, size = 0;
  ASSERT_EQ(opened->QueryValue("Rate", type, buffer, size), RegStatus::kSuccess);
  EXPECT_EQ(hive.ChangeCount(), before) << "a read is no change";

  ASSERT_EQ(opened->SetValue("Rate", kRegBinary, Bytes({2})), RegStatus::kSuccess);
  const std::optional<uint64_t> afterWrite = hive.ChangeCount();
  EXPECT_NE(afterWrite, before);
  opened.reset();
  MustCreate(hive, "Software\\Other").reset();
  EXPECT_NE(hive.ChangeCount(), afterWrite) << "a new key is a change";
}

TYPED_TEST(HiveContract, MalformedPathsAreRefused) {
  for (std::string_view path : {"", "\\Software", "Software\\", "Software\\\\Zomak"}) {
    std::unique_ptr<IRegistryKey> key;
    EXPECT_EQ(this->Hive().CreateKey(path, key), RegStatus::kInvalidParameter) << path;
    EXPECT_EQ(this->Hive().OpenKey(path, key), RegStatus::kInvalidParameter) << path;
  }
}

TYPED_TEST(HiveContract, QueryFollowsTheBufferRules) {
  auto key = MustCreate(this->Hive(), kPath);
  const auto stored = Bytes({1, 2, 3, 4, 5});
  ASSERT_EQ(key->SetValue("KeySetting", kRegBinary, stored), RegStatus::kSuccess);

  struct Case {
    const char* what;
    size_t bufferSize;
    RegStatus status;
    bool copied;
  };
  const Case cases[] = {
      {"larger buffer", 8, RegStatus::kSuccess, true},
      {"exact buffer", 5, RegStatus::kSuccess, true},
      {"buffer one short", 4, RegStatus::kMoreData, false},
      {"size query only", 0, RegStatus::kSuccess, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.bufferSize, 0xEE);
    uint32_t type = 99, size = 99;
    EXPECT_EQ(key->QueryValue("KeySetting", type, buffer, size), c.status) << c.what;
    EXPECT_EQ(type, kRegBinary) << c.what;
    EXPECT_EQ(size, 5u) << c.what;  // the stored size, also when the buffer is too small
    for (size_t i = 0; i < c.bufferSize; ++i) {
      EXPECT_EQ(buffer[i], c.copied && i < 5 ? stored[i] : 0xEE) << c.what << " byte " << i;
    }
  }

  std::vector<uint8_t> buffer(4, 0xEE);
  uint32_t type = 99, size = 99;
  EXPECT_EQ(key->QueryValue("Absent", type, buffer, size), RegStatus::kFileNotFound);
  EXPECT_EQ(buffer, Bytes({0xEE, 0xEE, 0xEE, 0xEE}));
}

TYPED_TEST(HiveContract, ValuesAreReplacedWholeWithTheirTypeAndNamesIgnoreCase) {
  auto key = MustCreate(this->Hive(), kPath);
  ASSERT_EQ(key->SetValue("RateSetting", kRegBinary, Bytes({8, 0, 0, 0, 9, 9})), RegStatus::kSuccess);
  ASSERT_EQ(key->SetValue("ratesetting", kRegDword, Bytes({1, 0, 0, 0})), RegStatus::kSuccess);
  ASSERT_EQ(key->SetValue("Empty", kRegBinary, {}), RegStatus::kSuccess);

  std::vector<uint8_t> buffer(16);
  uint32_t type = 0, size = 0;
  ASSERT_EQ(key->QueryValue("RATESETTING", type, buffer, size), RegStatus::kSuccess);
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), Bytes({1, 0, 0, 0}));

  ASSERT_EQ(key->QueryValue("Empty", type, buffer, size), RegStatus::kSuccess);
  EXPECT_EQ(type, kRegBinary);
  EXPECT_EQ(size, 0u);

  // Values of another key are not visible through this one.
  auto other = MustCreate(this->Hive(), "Software\\Other");
  EXPECT_EQ(other->QueryValue("RateSetting", type, buffer, size), RegStatus::kFileNotFound);
}

TYPED_TEST(HiveContract, SeveralValuesAreWrittenAndReadTogether) {
  auto key = MustCreate(this->Hive(), kPath);
  const auto a = Bytes({1, 1});
  const auto b = Bytes({2, 2, 2});
  const RegValueWrite writes[] = {{"A", kRegBinary, a}, {"B", kRegSz, b}};
  ASSERT_EQ(key->SetValues(writes), RegStatus::kSuccess);

  std::vector<uint8_t> bufA(2), bufB(2), bufC(2);
  RegValueRead reads[] = {{"A", bufA}, {"B", bufB}, {"C", bufC}};
  ASSERT_EQ(key->QueryValues(reads), RegStatus::kSuccess);
  EXPECT_EQ(reads[0].status, RegStatus::kSuccess);
  EXPECT_EQ(bufA, a);
  EXPECT_EQ(reads[1].status, RegStatus::kMoreData);
  EXPECT_EQ(reads[1].type, kRegSz);
  EXPECT_EQ(reads[1].size, 3u);
  EXPECT_EQ(reads[2].status, RegStatus::kFileNotFound);
}

TEST(MemoryRegistry, AFailingHiveRefusesEverything) {
  MemoryRegistry hive;
  auto key = MustCreate(hive, kPath);
  hive.SetFailing(true);
  std::unique_ptr<IRegistryKey> other;
  EXPECT_EQ(hive.OpenKey(kPath, other), RegStatus::kIoFailed);
  EXPECT_EQ(hive.CreateKey(kPath, other), RegStatus::kIoFailed);
  EXPECT_EQ(key->SetValue("A", kRegBinary, Bytes({1})), RegStatus::kIoFailed);
  uint32_t type = 0, size = 0;
  std::vector<uint8_t> buffer(1);
  EXPECT_EQ(key->QueryValue("A", type, buffer, size), RegStatus::kIoFailed);
  EXPECT_EQ(hive.WriteCount(), 0);
}

// ---- The SQLite hive --------------------------------------------------------------------------

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(SqliteRegistry, HiveLocationFollowsXdgConfigHome) {
  ScopedEnv home("HOME", "/home/someone");
  struct Case {
    const char* xdg;
    const char* expected;
  };
  const Case cases[] = {
      {"/var/cfg", "/var/cfg/zomak/registry.db"},
      {nullptr, "/home/someone/.config/zomak/registry.db"},
      {"", "/home/someone/.config/zomak/registry.db"},
      {"relative/cfg", "/home/someone/.config/zomak/registry.db"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(SqliteRegistry::UserHivePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(SqliteRegistry, CreatesPrivateDirectoriesAndTheDesignedSchemaInWalMode) {
  const std::string dir = MakeTempDir();
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir + "/config").c_str());
  SqliteRegistry hive(SqliteRegistry::UserHivePath());
  ASSERT_EQ(hive.DatabasePath(), dir + "/config/zomak/registry.db");

  // Opening an absent key of a hive that does not exist yet creates nothing.
  std::unique_ptr<IRegistryKey> key;
  EXPECT_EQ(hive.OpenKey(kPath, key), RegStatus::kFileNotFound);
  EXPECT_FALSE(fs::exists(dir + "/config"));

  key = MustCreate(hive, kPath);
  ASSERT_EQ(key->SetValue("KeySetting", kRegBinary, Bytes({7})), RegStatus::kSuccess);
  key.reset();
  for (const std::string& d : {dir + "/config", dir + "/config/zomak"}) {
    struct stat st;
    ASSERT_EQ(stat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(hive.DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto single = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return result;
  };
  EXPECT_EQ(single("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(single("SELECT sql FROM sqlite_master WHERE name = 'keys'"),
            "CREATE TABLE keys(path TEXT PRIMARY KEY COLLATE NOCASE)");
  EXPECT_EQ(single("SELECT sql FROM sqlite_master WHERE name = 'reg_values'"),
            "CREATE TABLE reg_values(path TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, type INTEGER, data "
            "BLOB, PRIMARY KEY(path, name))");
  EXPECT_EQ(single("SELECT path || '/' || name || '/' || type || '/' || hex(data) FROM reg_values"),
            "Software\\Zomak\\J6/KeySetting/3/07");
  sqlite3_close(db);

  // A second hive object on the same file sees the value: it is on disk, not in the object.
  SqliteRegistry again(hive.DatabasePath());
  ASSERT_EQ(again.OpenKey(kPath, key), RegStatus::kSuccess);
  std::vector<uint8_t> buffer(1);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(key->QueryValue("keysetting", type, buffer, size), RegStatus::kSuccess);
  EXPECT_EQ(buffer, Bytes({7}));
}

// What the settings hold is the user's alone, whatever the umask: the database and the journal files
// SQLite makes beside it, and a hive an earlier build left readable by others once it is opened again.
TEST(SqliteRegistry, TheHiveAndItsJournalFilesArePrivate) {
  const std::string dir = MakeTempDir();
  const mode_t umask = ::umask(022);
  auto modes = [](const std::string& db) {
    std::vector<unsigned> found;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      struct stat st;
      found.push_back(::stat((db + suffix).c_str(), &st) == 0 ? st.st_mode & 0777 : 0);
    }
    return found;
  };
  const std::vector<unsigned> kPrivate = {0600, 0600, 0600};
  {
    SqliteRegistry hive(dir + "/zomak/registry.db");
    auto key = MustCreate(hive, kPath);
    ASSERT_EQ(key->SetValue("KeySetting", kRegBinary, Bytes({7})), RegStatus::kSuccess);
    EXPECT_EQ(modes(hive.DatabasePath()), kPrivate);
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((hive.DatabasePath() + suffix).c_str(), 0644);
    // Another program opening it now, as the next start of a program does.
    SqliteRegistry again(hive.DatabasePath());
    std::unique_ptr<IRegistryKey> reopened;
    ASSERT_EQ(again.OpenKey(kPath, reopened), RegStatus::kSuccess);
    EXPECT_EQ(modes(hive.DatabasePath()), kPrivate);
  }
  ::umask(umask);
}

// The update lock admits one holder at a time and a second waits for it no longer than its patience; a
// write while another program holds a write transaction ends as busy once the patience is over, while
// reads go on.
TEST(SqliteRegistry, TheUpdateLockAndABusyHiveEndWithinThePatience) {
  const std::string dir = MakeTempDir();
  SqliteRegistry first(dir + "/zomak/registry.db", std::chrono::milliseconds(100));
  SqliteRegistry second(first.DatabasePath(), std::chrono::milliseconds(100));
  std::unique_ptr<IRegistryUpdateLock> held;
  ASSERT_EQ(first.LockForUpdate(std::chrono::milliseconds(100), held), RegStatus::kSuccess);
  ASSERT_NE(held, nullptr);
  std::unique_ptr<IRegistryUpdateLock> waiting;
  EXPECT_EQ(second.LockForUpdate(std::chrono::milliseconds(100), waiting), RegStatus::kBusy);
  EXPECT_EQ(waiting, nullptr);
  held.reset();
  EXPECT_EQ(second.LockForUpdate(std::chrono::milliseconds(100), waiting), RegStatus::kSuccess);
  struct stat st;
  ASSERT_EQ(::stat((first.DatabasePath() + ".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto key = MustCreate(first, kPath);
  ASSERT_EQ(key->SetValue("RateSetting", kRegBinary, Bytes({8, 0, 0, 0})), RegStatus::kSuccess);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(first.DatabasePath().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::unique_ptr<IRegistryKey> other;
  ASSERT_EQ(second.OpenKey(kPath, other), RegStatus::kSuccess);
  EXPECT_EQ(other->SetValue("RateSetting", kRegBinary, Bytes({2, 0, 0, 0})), RegStatus::kBusy);
  std::vector<uint8_t> buffer(4);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(other->QueryValue("RateSetting", type, buffer, size), RegStatus::kSuccess);
  EXPECT_EQ(buffer, Bytes({8, 0, 0, 0}));
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(other->SetValue("RateSetting", kRegBinary, Bytes({2, 0, 0, 0})), RegStatus::kSuccess);
}

// Keys hand their connection on to the next key; what the next key reads must still be the hive as it
// is on disk now, whoever changed it meanwhile, and a hive replaced by a new file is read from that file.
TEST(SqliteRegistry, AKeyOpenedLaterReadsTheHiveAsItIsNow) {
  SqliteHive h;
  auto read = [&](SqliteRegistry& hive) -> std::optional<std::vector<uint8_t>> {
    std::unique_ptr<IRegistryKey> key;
    if (hive.OpenKey(kPath, key) != RegStatus::kSuccess) return std::nullopt;
    std::vector<uint8_t> buffer(4);
    uint32_t type = 0, size = 0;
    if (key->QueryValue("Rate", type, buffer, size) != RegStatus::kSuccess) return std::nullopt;
    buffer.resize(size);
    return buffer;
  };
  ASSERT_EQ(MustCreate(h.hive, kPath)->SetValue("Rate", kRegBinary, Bytes({1})), RegStatus::kSuccess);
  ASSERT_EQ(read(h.hive), Bytes({1}));

  // Another writer (here a second hive object, as another process would be).
  SqliteRegistry other(h.hive.DatabasePath());
  ASSERT_EQ(MustCreate(other, kPath)->SetValue("Rate", kRegBinary, Bytes({2})), RegStatus::kSuccess);
  EXPECT_EQ(read(h.hive), Bytes({2}));

  // The file removed: there is no hive, and opening a key does not bring one back.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(h.hive.DatabasePath() + suffix);
  EXPECT_EQ(read(h.hive), std::nullopt);
  EXPECT_FALSE(fs::exists(h.hive.DatabasePath()));

  // A new file in its place, written by someone else, is the hive from then on.
  SqliteRegistry writer(h.hive.DatabasePath());
  ASSERT_EQ(MustCreate(writer, kPath)->SetValue("Rate", kRegBinary, Bytes({3})), RegStatus::kSuccess);
  EXPECT_EQ(read(h.hive), Bytes({3}));
  ASSERT_EQ(MustCreate(h.hive, kPath)->SetValue("Rate", kRegBinary, Bytes({4})), RegStatus::kSuccess);
  EXPECT_EQ(read(writer), Bytes({4}));
}

// What the change count of the SQLite hive sees besides its own keys' writes.
TEST(SqliteRegistry, TheChangeCountSeesOtherWritersAndANewFile) {
  SqliteHive h;
  EXPECT_EQ(h.hive.ChangeCount(), std::nullopt) << "no hive yet";
  MustCreate(h.hive, kPath).reset();
  const std::optional<uint64_t> first = h.hive.ChangeCount();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(h.hive.ChangeCount(), first);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(h.hive.DatabasePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO reg_values VALUES('Software\\Zomak\\J6', 'Rate', 3, x'08')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::optional<uint64_t> second = h.hive.ChangeCount();
  EXPECT_NE(second, first) << "another connection's write";

  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(h.hive.DatabasePath() + suffix);
  EXPECT_EQ(h.hive.ChangeCount(), std::nullopt) << "the hive removed";
  SqliteRegistry writer(h.hive.DatabasePath());
  MustCreate(writer, kPath).reset();
  const std::optional<uint64_t> third = h.hive.ChangeCount();
  ASSERT_TRUE(third.has_value());
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
}

TEST(SqliteRegistry, HiveDataOfUnexpectedKindsReadsSafely) {
  SqliteHive h;
  MustCreate(h.hive, kPath).reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(h.hive.DatabasePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO reg_values VALUES('Software\\Zomak\\J6', 'Null', NULL, NULL);"
                         "INSERT INTO reg_values VALUES('Software\\Zomak\\J6', 'Huge', 4294967299, x'01');"
                         "INSERT INTO reg_values VALUES('Software\\Zomak\\J6', 'Negative', -3, x'01');"
                         "INSERT INTO reg_values VALUES('Software\\Zomak\\J6', 'Text', 3, 'abc');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  std::unique_ptr<IRegistryKey> key;
  ASSERT_EQ(h.hive.OpenKey(kPath, key), RegStatus::kSuccess);
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t size;
  };
  for (const Case& c : {Case{"Null", kRegNone, 0}, Case{"Huge", kRegNone, 1}, Case{"Negative", kRegNone, 1},
                        Case{"Text", kRegBinary, 3}}) {
    std::vector<uint8_t> buffer(8);
    uint32_t type = 99, size = 99;
    EXPECT_EQ(key->QueryValue(c.name, type, buffer, size), RegStatus::kSuccess) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

TEST(SqliteRegistry, AFileThatIsNoDatabaseFailsAndIsLeftAlone) {
  const std::string dir = MakeTempDir();
  const std::string file = dir + "/registry.db";
  const std::string garbage(4096, 'x');
  std::ofstream(file, std::ios::binary) << garbage;
  SqliteRegistry hive(file);
  std::unique_ptr<IRegistryKey> key;
  EXPECT_EQ(hive.OpenKey(kPath, key), RegStatus::kIoFailed);
  EXPECT_EQ(hive.CreateKey(kPath, key), RegStatus::kIoFailed);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

// A value of many pages, every byte the same, so a torn write would show as a mix of two bytes.
std::vector<uint8_t> Uniform(uint8_t fill) {
  return std::vector<uint8_t>(200000, fill);
}

bool IsUniform(const std::vector<uint8_t>& data, size_t size, uint8_t& fill) {
  if (size != data.size()) return false;
  fill = data[0];
  return std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == fill; });
}

TEST(SqliteRegistry, AProcessKilledMidWriteLeavesTheOldOrTheNewValue) {
  SqliteHive h;
  ASSERT_EQ(MustCreate(h.hive, kPath)->SetValue("Big", kRegBinary, Uniform(1)), RegStatus::kSuccess);
  std::mt19937 random(12345);
  for (int round = 0; round < 15; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<IRegistryKey> key;
      if (h.hive.OpenKey(kPath, key) != RegStatus::kSuccess) _exit(2);
      for (uint8_t fill = 2;; fill = static_cast<uint8_t>(fill % 250 + 2)) {
        // Killed while it writes; what each write returns does not matter here.
        (void)key->SetValue("Big", kRegBinary, Uniform(fill));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);

    std::unique_ptr<IRegistryKey> key;
    ASSERT_EQ(h.hive.OpenKey(kPath, key), RegStatus::kSuccess);
    std::vector<uint8_t> buffer(200000);
    uint32_t type = 0, size = 0;
    ASSERT_EQ(key->QueryValue("Big", type, buffer, size), RegStatus::kSuccess);
    uint8_t fill = 0;
    EXPECT_TRUE(IsUniform(buffer, size, fill)) << "round " << round;
  }
}

}  // namespace
}  // namespace j6
