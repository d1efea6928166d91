// Folders for one test, inside the test's own sandbox ($J6_TEST_SANDBOX, which every test is given; /tmp
// when a test runs by hand), never in the user's home.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace j6::testing {

// A new, empty folder named "<prefix>-XXXXXX" (a '/' in the prefix, as in a parameterised test's name,
// becomes '-'); empty when none can be made, which the test's first use of it then reports.
inline std::string ScratchDir(std::string_view prefix) {
  const char* sandbox = std::getenv("J6_TEST_SANDBOX");
  std::string name(prefix);
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  std::string pattern = std::string(sandbox != nullptr ? sandbox : "/tmp") + "/" + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A folder standing in for the programs' own: a new scratch folder with copies of the data files the
// build put beside the programs ($J6_BIN_DIR), as the programs find them; with its trailing '/'.
inline std::string ScratchExeDir(std::string_view prefix) {
  namespace fs = std::filesystem;
  const fs::path dir = ScratchDir(prefix);
  if (dir.empty()) return {};
  if (const char* bin = std::getenv("J6_BIN_DIR"); bin != nullptr) {
    for (const char* file : {"language.xml", "ButtonPos.xml"}) {
      std::error_code error;
      if (fs::exists(fs::path(bin) / file)) fs::copy_file(fs::path(bin) / file, dir / file, error);
    }
  }
  return dir.string() + "/";
}

}  // namespace j6::testing
