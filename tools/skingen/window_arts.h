// The artwork of every skinned window of both programs, one function per window.
#pragma once

#include "core/key_layout.h"
#include "tools/skingen/skin_canvas.h"

namespace j6::skingen {

// The configuration application's main window: keyboard picture, profile row, command buttons.
WindowArt MakeMainWindowArt(const KeyLayout& layout);

// The key assignment dialog and its five pages.
WindowArt MakeSettingArt();
WindowArt MakeSingleCombArt();
WindowArt MakeMacroArt();
WindowArt MakeBaseArt();
WindowArt MakeMediaArt();
WindowArt MakeMouseArt();

WindowArt MakeProfileArt();

// The rate and restore dialogs (the restore dialog's art also serves the service's warning).
WindowArt MakeRateArt();
WindowArt MakeRestoreArt();

// The service's progress window; its one "control" is the bar, filled in the over look.
WindowArt MakeProgressArt();

}  // namespace j6::skingen
