// The per-user registry as the programs use it: keys named by backslash paths, values with a Windows
// type number and raw bytes. Callers hold an IRegistry (the real hive or a fake) and open one key per
// operation; the key is closed when its handle is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace j6 {

// Value types by their Windows numbers, as stored in the hive.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

// Results, numbered like the Windows error codes the callers were written against.
enum class [[nodiscard]] RegStatus : int32_t{
    kSuccess = 0,
    kFileNotFound = 2,       // no such key or value
    kInvalidParameter = 87,  // a malformed key path
    kBusy = 170,             // another program kept the hive (or its update lock) past the patience
    kMoreData = 234,         // the buffer is too small; the size says how much is needed
    kIoFailed = 1016,        // the hive could not be read or written
};

enum class RegDisposition : uint32_t {
  kCreatedNewKey = 1,
  kOpenedExistingKey = 2,
};

// One value to write.
struct RegValueWrite {
  std::string_view name;
  uint32_t type = kRegBinary;
  std::span<const uint8_t> data;
};

// One value to read. An empty buffer asks only for type and size. On return: status kSuccess (type and
// size set, data copied), kMoreData (type set, size is the stored size, buffer untouched) or
// kFileNotFound (buffer untouched).
struct RegValueRead {
  std::string_view name;
  std::span<uint8_t> buffer;
  RegStatus status = RegStatus::kFileNotFound;
  uint32_t type = kRegNone;
  uint32_t size = 0;
};

class IRegistryKey {
 public:
  virtual ~IRegistryKey() = default;

  // Reads several values from one consistent state of the hive, so values written together by another
  // process are seen together. Returns kSuccess when the hive was read (each read then has its own
  // status), or the failure that kept it from being read.
  virtual RegStatus QueryValues(std::span<RegValueRead> reads) = 0;
  // Writes all the values in one transaction: afterwards the hive holds all of them or none.
  virtual RegStatus SetValues(std::span<const RegValueWrite> writes) = 0;

  RegStatus QueryValue(std::string_view name, uint32_t& type, std::span<uint8_t> buffer, uint32_t& size);
  RegStatus SetValue(std::string_view name, uint32_t type, std::span<const uint8_t> data);
};

// Held while a read-modify-write of the stored values goes on; released when destroyed.
class IRegistryUpdateLock {
 public:
  virtual ~IRegistryUpdateLock() = default;
};

class IRegistry {
 public:
  virtual ~IRegistry() = default;

  // Opens an existing key; kFileNotFound when it does not exist.
  virtual RegStatus OpenKey(std::string_view path, std::unique_ptr<IRegistryKey>& key) = 0;
  // Opens the key, creating it and its parents when missing; the disposition tells which happened.
  virtual RegStatus CreateKey(std::string_view path, std::unique_ptr<IRegistryKey>& key,
                              RegDisposition* disposition = nullptr) = 0;

  // A number that is different whenever the hive may have changed since it was taken, whoever changed
  // it (this process or another); empty when the hive cannot tell. A reader that took it before a read
  // may skip reading again while it stays the same.
  virtual std::optional<uint64_t> ChangeCount() { return std::nullopt; }

  // One read-modify-write at a time across processes: a program that reads values, changes them and
  // writes them back (with what it keeps beside them) holds this from the read to the last write, so two
  // such programs never write back over each other's change. kSuccess with the lock held, kBusy when
  // another holder kept it past patience, kIoFailed when it cannot be taken at all. A hive no other
  // process reaches (a fake) has nothing to lock: kSuccess without a lock.
  virtual RegStatus LockForUpdate(std::chrono::milliseconds /*patience*/,
                                  std::unique_ptr<IRegistryUpdateLock>& lock) {
    lock.reset();
    return RegStatus::kSuccess;
  }
};

// A key path is one or more non-empty names separated by single backslashes.
bool IsValidKeyPath(std::string_view path);
// "A\B\C" gives "A", "A\B", "A\B\C": the keys that creating the last one brings into being.
std::vector<std::string_view> KeyPathWithParents(std::string_view path);

// Copies a stored value into a read request with the rules above.
void FillValueRead(RegValueRead& read, uint32_t type, std::span<const uint8_t> data);

}  // namespace j6
