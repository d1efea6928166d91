#include "platform/registry/registry.h"

#include <algorithm>

namespace j6 {

RegStatus IRegistryKey::QueryValue(std::string_view name, uint32_t& type, std::span<uint8_t> buffer,
                                   uint32_t& size) {
  RegValueRead read{name, buffer};
  const RegStatus hive = QueryValues({&read, 1});
  if (hive != RegStatus::kSuccess) return hive;
  type = read.type;
  size = read.size;
  return read.status;
}

RegStatus IRegistryKey::SetValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) {
  const RegValueWrite write{name, type, data};
  return SetValues({&write, 1});
}

bool IsValidKeyPath(std::string_view path) {
  if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
  return path.find("\\\\") == std::string_view::npos;
}

std::vector<std::string_view> KeyPathWithParents(std::string_view path) {
  std::vector<std::string_view> paths;
  for (size_t at = path.find('\\'); at != std::string_view::npos; at = path.find('\\', at + 1)) {
    paths.push_back(path.substr(0, at));
  }
  paths.push_back(path);
  return paths;
}

void FillValueRead(RegValueRead& read, uint32_t type, std::span<const uint8_t> data) {
  read.type = type;
  read.size = static_cast<uint32_t>(data.size());
  if (read.buffer.empty()) {
    read.status = RegStatus::kSuccess;
  } else if (data.size() > read.buffer.size()) {
    read.status = RegStatus::kMoreData;
  } else {
    std::copy(data.begin(), data.end(), read.buffer.begin());
    read.status = RegStatus::kSuccess;
  }
}

}  // namespace j6
