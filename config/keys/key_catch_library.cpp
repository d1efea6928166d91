#include "config/keys/key_catch_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/log/log.h"

namespace j6 {

namespace {

// The dialog loads the library each time it opens: the same failure is written once, not per key.
void LogLoadFailure(const char* reason) {
  static std::mutex mutex;
  static std::string lastLogged;
  const std::string text = reason != nullptr ? reason : "unknown reason";
  const std::lock_guard lock(mutex);
  if (text == lastLogged) return;
  lastLogged = text;
  log::Warning("the key hook library cannot be loaded, so keys cannot be captured: %s", text.c_str());
}

template <typename Function>
Function Resolve(void* module, const char* name) {
  return reinterpret_cast<Function>(::dlsym(module, name));
}

}  // namespace

CKeyCatchLibrary::CKeyCatchLibrary(const std::string& exeDir) {
  // Only a path of the program's own folder: a bare name would search the library path.
  if (exeDir.empty() || exeDir.front() != '/' || exeDir.back() != '/') {
    LogLoadFailure(("no absolute folder to load it from: \"" + exeDir + "\"").c_str());
    return;
  }
  m_module = ::dlopen((exeDir + keycatch::kLibraryFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_module == nullptr) {
    LogLoadFailure(::dlerror());
    return;
  }
  m_installHook = Resolve<keycatch::InstallHookFunction>(m_module, "installhook");
  m_removeHook = Resolve<keycatch::RemoveHookFunction>(m_module, "removehook");
  m_setWindow = Resolve<keycatch::SetWindowFunction>(m_module, "setwindowhwnd");
  m_setHookStatus = Resolve<keycatch::SetHookStatusFunction>(m_module, "SetHookStatus");
  SetHookStatus(0);
  InstallHook(0);
}

CKeyCatchLibrary::~CKeyCatchLibrary() {
  if (m_module == nullptr) return;
  SetHookStatus(0);
  RemoveHook();
  ::dlclose(m_module);
}

void CKeyCatchLibrary::InstallHook(int32_t mode) {
  if (m_installHook != nullptr) m_installHook(mode);
}

void CKeyCatchLibrary::RemoveHook() {
  if (m_removeHook != nullptr) m_removeHook();
}

void CKeyCatchLibrary::SetWindowHwnd(uint64_t window) {
  if (m_setWindow != nullptr) m_setWindow(window);
}

void CKeyCatchLibrary::SetHookStatus(int32_t status) {
  if (m_setHookStatus != nullptr) m_setHookStatus(status);
}

}  // namespace j6
