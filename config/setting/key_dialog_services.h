// What the key assignment dialog and its pages are given by the main window that opens them.
#pragma once

#include <string>
#include <string_view>

#include "config/controls/config_messages.h"
#include "core/key_assign_table.h"
#include "core/settings_record.h"
#include "platform/registry/registry.h"
#include "platform/win/program_messages.h"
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
  WindowHandle mainWindow;    // receives 0x60E (kKeyAssignedMessage) and 0x614 (kMsgAssignmentReset)
  CombinationCaptureState& combinationCapture;
};

}  // namespace j6
