#include "tests/support/doubles/memory_registry.h"

namespace j6 {

namespace {

// The hive compares names as SQLite's NOCASE does: ASCII letters only.
std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

class MemoryRegistry::Key final : public IRegistryKey {
 public:
  Key(MemoryRegistry& hive, std::string path) : m_hive(hive), m_path(std::move(path)) {}

  RegStatus QueryValues(std::span<RegValueRead> reads) override {
    std::lock_guard lock(m_hive.m_mutex);
    if (m_hive.m_failing) return RegStatus::kIoFailed;
    auto key = m_hive.m_keys.find(m_path);
    for (RegValueRead& read : reads) {
      read.status = RegStatus::kFileNotFound;
      if (key == m_hive.m_keys.end()) continue;
      auto value = key->second.find(Fold(read.name));
      if (value != key->second.end()) FillValueRead(read, value->second.type, value->second.data);
    }
    return RegStatus::kSuccess;
  }

  RegStatus SetValues(std::span<const RegValueWrite> writes) override {
    std::lock_guard lock(m_hive.m_mutex);
    if (m_hive.m_failing) return RegStatus::kIoFailed;
    Values& values = m_hive.m_keys[m_path];
    for (const RegValueWrite& write : writes) {
      values[Fold(write.name)] = {write.type, {write.data.begin(), write.data.end()}};
    }
    ++m_hive.m_writeCount;
    ++m_hive.m_changeCount;
    return RegStatus::kSuccess;
  }

 private:
  MemoryRegistry& m_hive;
  std::string m_path;  // folded
};

RegStatus MemoryRegistry::OpenKey(std::string_view path, std::unique_ptr<IRegistryKey>& key) {
  if (!IsValidKeyPath(path)) return RegStatus::kInvalidParameter;
  std::lock_guard lock(m_mutex);
  if (m_failing) return RegStatus::kIoFailed;
  if (!m_keys.contains(Fold(path))) return RegStatus::kFileNotFound;
  key = std::make_unique<Key>(*this, Fold(path));
  return RegStatus::kSuccess;
}

RegStatus MemoryRegistry::CreateKey(std::string_view path, std::unique_ptr<IRegistryKey>& key,
                                    RegDisposition* disposition) {
  if (!IsValidKeyPath(path)) return RegStatus::kInvalidParameter;
  std::lock_guard lock(m_mutex);
  if (m_failing) return RegStatus::kIoFailed;
  const bool existed = m_keys.contains(Fold(path));
  for (std::string_view each : KeyPathWithParents(path)) m_keys[Fold(each)];
  if (!existed) ++m_changeCount;
  if (disposition) {
    *disposition = existed ? RegDisposition::kOpenedExistingKey : RegDisposition::kCreatedNewKey;
  }
  key = std::make_unique<Key>(*this, Fold(path));
  return RegStatus::kSuccess;
}

std::optional<uint64_t> MemoryRegistry::ChangeCount() {
  std::lock_guard lock(m_mutex);
  if (m_failing) return std::nullopt;
  return m_changeCount;
}

void MemoryRegistry::SetFailing(bool failing) {
  std::lock_guard lock(m_mutex);
  m_failing = failing;
}

bool MemoryRegistry::HasKey(std::string_view path) const {
  std::lock_guard lock(m_mutex);
  return m_keys.contains(Fold(path));
}

void MemoryRegistry::PutValue(std::string_view path, std::string_view name, uint32_t type,
                              std::vector<uint8_t> data) {
  std::lock_guard lock(m_mutex);
  for (std::string_view each : KeyPathWithParents(path)) m_keys[Fold(each)];
  m_keys[Fold(path)][Fold(name)] = {type, std::move(data)};
  ++m_changeCount;
}

std::optional<MemoryRegistry::Value> MemoryRegistry::GetValue(std::string_view path,
                                                              std::string_view name) const {
  std::lock_guard lock(m_mutex);
  auto key = m_keys.find(Fold(path));
  if (key == m_keys.end()) return std::nullopt;
  auto value = key->second.find(Fold(name));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

void MemoryRegistry::RemoveValue(std::string_view path, std::string_view name) {
  std::lock_guard lock(m_mutex);
  auto key = m_keys.find(Fold(path));
  if (key != m_keys.end()) key->second.erase(Fold(name));
  ++m_changeCount;
}

int MemoryRegistry::WriteCount() const {
  std::lock_guard lock(m_mutex);
  return m_writeCount;
}

}  // namespace j6
