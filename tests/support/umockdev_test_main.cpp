// The main of the tests of the libusb path: umockdev reaches a program through its preload library, which
// must be loaded from the start (and after the sanitizer runtime, which insists on coming first), so the
// program starts itself again with it. Without umockdev every test reports itself skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/rig.h"
#include "tests/support/umockdev_keyboard.h"

namespace j6::test {

namespace {

constexpr char kPreloadLibrary[] = "libumockdev-preload.so.0";
constexpr char kRestartedMark[] = "J6_UMOCKDEV_RESTARTED";

// The file of a library this process has loaded whose name starts so, or empty.
std::string LoadedLibrary(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.find("/" + name, slash) != std::string::npos) {
      return line.substr(slash);
    }
  }
  return {};
}

std::string& Missing() {
  static std::string missing;
  return missing;
}

}  // namespace

const std::string& UmockdevMissing() {
  return Missing();
}

std::string PreloadEnvironment() {
  const std::string sanitizer = LoadedLibrary("libasan.so");
  return "LD_PRELOAD=" + (sanitizer.empty() ? std::string() : sanitizer + ":") + kPreloadLibrary;
}

}  // namespace j6::test

int main(int argc, char** argv) {
  using namespace j6::test;
  if (LoadedLibrary("libumockdev-preload.so").empty()) {
    if (ProgramInPath("umockdev-wrapper").empty()) {
      Missing() = "umockdev is not installed (no umockdev-wrapper; Debian package umockdev)";
    } else if (std::getenv(kRestartedMark) != nullptr) {
      Missing() = std::string("umockdev's ") + kPreloadLibrary + " did not load";
    } else {
      const std::string preload = PreloadEnvironment();
      ::setenv("LD_PRELOAD", preload.c_str() + preload.find('=') + 1, 1);
      ::setenv(kRestartedMark, "1", 1);
      ::execv("/proc/self/exe", argv);
      Missing() = "cannot start again with umockdev's preload library";
    }
  }
  // Only the programs under test get the preload library, through PreloadEnvironment().
  ::unsetenv("LD_PRELOAD");
  ::unsetenv(kRestartedMark);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
