// An in-memory hive for tests: the same rules as the real one (names compared without regard to ASCII
// case, values replaced whole), nothing written to disk. It can be told to fail, to stand in for a hive
// that cannot be reached.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace j6 {

class MemoryRegistry final : public IRegistry {
 public:
  struct Value {
    uint32_t type = kRegNone;
    std::vector<uint8_t> data;
  };

  RegStatus OpenKey(std::string_view path, std::unique_ptr<IRegistryKey>& key) override;
  RegStatus CreateKey(std::string_view path, std::unique_ptr<IRegistryKey>& key,
                      RegDisposition* disposition = nullptr) override;

  // Counts every change, the direct ones below included; empty while failing.
  std::optional<uint64_t> ChangeCount() override;

  // Every operation fails with kIoFailed while set.
  void SetFailing(bool failing);

  // Direct access for tests, bypassing keys and transactions.
  bool HasKey(std::string_view path) const;
  void PutValue(std::string_view path, std::string_view name, uint32_t type, std::vector<uint8_t> data);
  std::optional<Value> GetValue(std::string_view path, std::string_view name) const;
  void RemoveValue(std::string_view path, std::string_view name);
  // Committed write transactions so far.
  int WriteCount() const;

 private:
  class Key;
  using Values = std::map<std::string, Value>;  // by folded name

  std::map<std::string, Values> m_keys;  // by folded path
  bool m_failing = false;
  int m_writeCount = 0;
  uint64_t m_changeCount = 0;
  mutable std::mutex m_mutex;
};

}  // namespace j6
