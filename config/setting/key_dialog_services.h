// What the key assignment dialog and its pages are given by the main window that opens them.
#pragma once

#include <string>
#include <string_view>

#include "core/key_assign_table.h"
#include "core/settings_record.h"
#include "platform/registry/registry.h"
#include "platform/win/window_messages.h"

namespace j6 {

// What a combination capture works with. It outlives the dialogs, kept by the main window for the whole run
// of the program: a key still held when one capture ends and the next begins repeats the last event, and is
// dropped.
struct CombinationCaptureState {
  tagCombKey record;
  int keyCount = 0;
  uint64_t lastCode = 0;
  int64_t lastFlags = 0;
};

struct KeyDialogServices {
  std::string exeDir;         // folder of skins/ and KeyCatch.so, with its trailing '/'
  CKeyAssignTable& keyTable;  // the main window's table
  SettingsImage& settings;    // the main window's in-memory images of the five values
  IRegistry& registry;        // pages write CombSetting / MacroSetting themselves
  WindowHandle mainWindow;    // receives 0x60E and 0x614
  CombinationCaptureState& combinationCapture;
};

// The title the main window finds the open dialog by, to close it with itself.
inline constexpr std::u16string_view kSettingDialogTitle = u"5570K_CDlgSetting";

// Posted to the main window after a page wrote the edited key's entry: wParam 0, lParam the key code.
inline constexpr uint32_t kKeyAssignedMessage = 0x60E;
// Posted to the main window when a page reset another key: wParam the page's window, lParam its code.
inline constexpr uint32_t kKeyResetMessage = 0x614;

}  // namespace j6
