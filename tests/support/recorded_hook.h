// What the key dialog tests read back: the messages the main window received, and the calls made into the
// recording stand-in for the key hook library that lies beside the dialog.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace j6::testing {

struct Posted {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Posted&) const = default;
};

// The recording stand-in that the dialog finds beside it, held open by the test so its record outlives
// the dialog.
class RecordedHook {
 public:
  explicit RecordedHook(const std::string& file) : m_module(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_module == nullptr) return;
    m_calls = reinterpret_cast<const char* (*)()>(::dlsym(m_module, "recorded_calls"));
    m_forget = reinterpret_cast<void (*)()>(::dlsym(m_module, "forget_calls"));
    m_forget();
  }
  ~RecordedHook() {
    if (m_module != nullptr) ::dlclose(m_module);
  }
  RecordedHook(const RecordedHook&) = delete;
  RecordedHook& operator=(const RecordedHook&) = delete;

  bool Loaded() const { return m_calls != nullptr; }
  // The calls since the last Take.
  std::string Take() {
    std::string calls = m_calls();
    m_forget();
    return calls;
  }

 private:
  void* m_module;
  const char* (*m_calls)() = nullptr;
  void (*m_forget)() = nullptr;
};

}  // namespace j6::testing
