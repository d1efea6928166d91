// What the key assignment dialog works on: the main window's key table and settings images, the hive its
// pages write the combination and macro lists to, and the main window that hears of every key they change.
#pragma once

#include <string>

#include "core/key_assign_table.h"
#include "core/settings_record.h"
#include "platform/registry/registry.h"
#include "platform/win/window_messages.h"

namespace j6 {

struct KeyDialogServices {
  std::string exeDir;         // folder of skins/, KeyCatch.so
  CKeyAssignTable& keyTable;  // the main window's table
  SettingsImage& settings;    // the main window's in-memory images of the five values
  IRegistry& registry;        // pages write CombSetting / MacroSetting themselves
  WindowHandle mainWindow;    // bus handle that receives 0x60E and 0x614
};

}  // namespace j6
