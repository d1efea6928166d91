#include "config/keys/key_catch_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.h"

namespace j6 {
namespace {

namespace fs = std::filesystem;

// One of the recording stand-ins, held open by the test so its record outlives the binding.
class RecordingLibrary {
 public:
  explicit RecordingLibrary(const std::string& folder)
      : m_module(::dlopen((folder + "KeyCatch.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_module == nullptr) return;
    m_calls = reinterpret_cast<const char* (*)()>(::dlsym(m_module, "recorded_calls"));
    reinterpret_cast<void (*)()>(::dlsym(m_module, "forget_calls"))();
  }
  ~RecordingLibrary() {
    if (m_module != nullptr) ::dlclose(m_module);
  }
  RecordingLibrary(const RecordingLibrary&) = delete;
  RecordingLibrary& operator=(const RecordingLibrary&) = delete;

  bool Loaded() const { return m_module != nullptr && m_calls != nullptr; }
  std::string Calls() const { return m_calls(); }

 private:
  void* m_module;
  const char* (*m_calls)() = nullptr;
};

std::string ScratchFolder(const char* name) {
  const char* sandbox = std::getenv("J6_TEST_SANDBOX");
  const fs::path folder = fs::path(sandbox != nullptr ? sandbox : fs::temp_directory_path().string()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string() + "/";
}

TEST(KeyCatchLibraryTest, LoadsFromTheFolderGivenAndCallsTheHookInOrder) {
  RecordingLibrary record(J6_RECORDING_KEYCATCH_FULL_DIR);
  ASSERT_TRUE(record.Loaded());
  {
    CKeyCatchLibrary hook(J6_RECORDING_KEYCATCH_FULL_DIR);
    ASSERT_TRUE(hook.IsLoaded());
    EXPECT_EQ(record.Calls(), "SetHookStatus(0) installhook(0) ");
    hook.SetWindowHwnd(0x1234'0000'0007);
    hook.SetHookStatus(1);
  }
  EXPECT_EQ(record.Calls(),
            "SetHookStatus(0) installhook(0) setwindowhwnd(20014547599367) SetHookStatus(1) SetHookStatus(0) "
            "removehook() ");
}

TEST(KeyCatchLibraryTest, CallsToMissingEntryPointsAreSkipped) {
  RecordingLibrary record(J6_RECORDING_KEYCATCH_PARTIAL_DIR);
  ASSERT_TRUE(record.Loaded());
  {
    CKeyCatchLibrary hook(J6_RECORDING_KEYCATCH_PARTIAL_DIR);
    ASSERT_TRUE(hook.IsLoaded());
    hook.InstallHook(0);
    hook.SetWindowHwnd(7);
    hook.SetHookStatus(1);
  }
  EXPECT_EQ(record.Calls(), "SetHookStatus(0) SetHookStatus(1) SetHookStatus(0) removehook() ");
}

TEST(KeyCatchLibraryTest, WithoutALoadableLibraryEveryCallDoesNothing) {
  const std::string empty = ScratchFolder("no-library");
  const std::string broken = ScratchFolder("broken-library");
  std::ofstream(broken + "KeyCatch.so") << "not a shared object";
  for (const std::string& folder : {empty, broken}) {
    CKeyCatchLibrary hook(folder);
    EXPECT_FALSE(hook.IsLoaded()) << folder;
    hook.InstallHook(0);
    hook.SetWindowHwnd(7);
    hook.SetHookStatus(1);
    hook.RemoveHook();
  }
}

TEST(KeyCatchLibraryTest, ALoadFailureIsLoggedOnceWithTheLoadersReason) {
  const std::string empty = ScratchFolder("unloadable-library");
  const std::string broken = ScratchFolder("unloadable-broken-library");
  std::ofstream(broken + "KeyCatch.so") << "not a shared object";
  std::vector<std::string> lines;
  log::SetHandler([&](log::Level, std::string_view message) { lines.emplace_back(message); });
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(CKeyCatchLibrary(empty).IsLoaded());
  EXPECT_FALSE(CKeyCatchLibrary(broken).IsLoaded());
  log::SetHandler({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(empty + "KeyCatch.so: cannot open shared object file"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(broken + "KeyCatch.so"), std::string::npos) << lines[1];
}

TEST(KeyCatchLibraryTest, OnlyAnAbsoluteFolderIsSearched) {
  // The stand-in is right there, but a relative or empty folder would let the loader search for it.
  const fs::path full(J6_RECORDING_KEYCATCH_FULL_DIR);
  const fs::path before = fs::current_path();
  fs::current_path(full);
  EXPECT_FALSE(CKeyCatchLibrary("./").IsLoaded());
  EXPECT_FALSE(CKeyCatchLibrary("").IsLoaded());
  fs::current_path(before);
  EXPECT_FALSE(CKeyCatchLibrary(full.string().substr(0, full.string().size() - 1)).IsLoaded())
      << "a folder without its trailing '/' names another file";
}

}  // namespace
}  // namespace j6
