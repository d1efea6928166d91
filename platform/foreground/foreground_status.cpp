#include "platform/foreground/foreground_status.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/runtime/runtime_dir.h"

namespace j6 {

namespace {

constexpr char kFileName[] = "foreground";

}  // namespace

bool PublishForegroundSource(const std::string& description) {
  const auto dir = EnsureRuntimeDir();
  if (!dir) return false;
  const std::filesystem::path temporary = *dir / (std::string(kFileName) + "." + std::to_string(::getpid()));
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << description << '\n';
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, *dir / kFileName, ec);
  if (!ec) return true;
  std::filesystem::remove(temporary, ec);
  return false;
}

void WithdrawForegroundSource() {
  std::error_code ec;
  std::filesystem::remove(RuntimeDirPath() / kFileName, ec);
}

std::optional<std::string> PublishedForegroundSource() {
  std::ifstream in(RuntimeDirPath() / kFileName);
  std::string line;
  if (!in || !std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

}  // namespace j6
