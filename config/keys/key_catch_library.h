// The key assignment dialog's hold on the key hook library KeyCatch.so: loaded from the program's own
// folder when the dialog is made, taken out and unloaded when it goes. Every entry point may be missing;
// a call to a missing one, or any call when the library could not be loaded, does nothing, and the
// dialog then simply receives no key events.
#pragma once

#include <cstdint>
#include <string>

#include "keycatch/key_catch_api.h"
#include "platform/process/executable_dir.h"

namespace j6 {

class CKeyCatchLibrary {
 public:
  // Loads <exeDir>KeyCatch.so (exeDir absolute, with its trailing '/'; never a search of the library
  // path), then switches reporting off and installs the hook.
  explicit CKeyCatchLibrary(const std::string& exeDir = ExecutableDir());
  // Reporting off, hook removed, library unloaded.
  ~CKeyCatchLibrary();
  CKeyCatchLibrary(const CKeyCatchLibrary&) = delete;
  CKeyCatchLibrary& operator=(const CKeyCatchLibrary&) = delete;

  bool IsLoaded() const { return m_module != nullptr; }
  // Whether reporting can be switched on at all; without it no key event ever arrives.
  bool HasHookStatus() const { return m_setHookStatus != nullptr; }

  void InstallHook(int32_t mode);
  void RemoveHook();
  // The window that receives the key events from now on (a MessageWindow handle).
  void SetWindowHwnd(uint64_t window);
  // 1: every key press and release is reported to the window; 0: nothing is.
  void SetHookStatus(int32_t status);

 private:
  void* m_module = nullptr;
  keycatch::InstallHookFunction m_installHook = nullptr;
  keycatch::RemoveHookFunction m_removeHook = nullptr;
  keycatch::SetWindowFunction m_setWindow = nullptr;
  keycatch::SetHookStatusFunction m_setHookStatus = nullptr;
};

}  // namespace j6
